// The toolkit loads sound samples on a thread of its own that ends when the
// loads are done; a load still under way when the program ends is left
// unfreed, which the leak checker reports. Tests that play a sound wait for
// that thread before they end.
#pragma once

#include <unistd.h>

#include <QDir>
#include <QTest>

#include <map>
#include <string>

#include "support/temp_dir.h"

namespace twtest {

class SampleLoaderWatch {
public:
    SampleLoaderWatch() : before_(Threads()) {}

    // True once no thread started since this watch was made still loads.
    bool WaitForLoads(int timeoutMs = 60000) const
    {
        // A thread not named yet still has the name it was started with.
        const std::string unnamed = before_.at(std::to_string(getpid()));
        auto loading = [&] {
            for (const auto& thread : Threads())
                if (!before_.count(thread.first) && (thread.second == unnamed || thread.second == "QSampleCache::L\n"))
                    return true;
            return false;
        };
        return QTest::qWaitFor([&] { return !loading(); }, timeoutMs);
    }

private:
    // This process's threads: id to name.
    static std::map<std::string, std::string> Threads()
    {
        std::map<std::string, std::string> threads;
        for (const QString& id : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            threads[id.toStdString()] = ReadFileContents("/proc/self/task/" + id.toStdString() + "/comm");
        return threads;
    }

    std::map<std::string, std::string> before_;
};

}  // namespace twtest
