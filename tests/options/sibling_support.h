// The partner client as the tests see it: an argument recorder installed
// beside the program, which writes what the started program received.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <QTest>

#include <cstdlib>
#include <string>

#include "config/model/sibling_programs.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace twtest {

// Writes its pid, then its arguments one per line, then sleeps a second.
inline const char kRecorder[] =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/argv\"\n"
    "echo $$ > \"$out.pid\"\n"
    ": > \"$out.tmp\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
    "mv \"$out.tmp\" \"$out\"\n"
    "sleep 1\n";

inline std::string& OwnPathForTest()
{
    static std::string path;
    return path;
}

inline bool TestOwnPath(VString& path)
{
    path = OwnPathForTest().c_str();
    return true;
}

// The program runs as `application` at `own`; the recorder is `partner`.
class Pair {
public:
    // Given `program`, the partner is a copy of that built program instead.
    Pair(const char* application, const std::string& own, const std::string& partner,
         const std::string& program = std::string())
        : dir_("launch")
    {
        twtest::App();
        if (own.find('/') != std::string::npos)
            mkdir(dir_.File(own.substr(0, own.rfind('/'))).c_str(), 0755);
        dir_.Write(own, "#!/bin/sh\n", 0755);
        dir_.Write(partner, program.empty() ? std::string(kRecorder) : twtest::ReadFileContents(program), 0755);
        OwnPathForTest() = dir_.File(own);
        old_ = SetOwnPathReader(TestOwnPath);
        DetectSiblingPrograms(application);
        partner_ = dir_.File(partner);
        folder_ = partner_.substr(0, partner_.rfind('/'));
    }
    ~Pair()
    {
        SetOwnPathReader(old_);
        DetectSiblingPrograms("");
    }

    const std::string& partner() const { return partner_; }
    // What the recorder wrote, once it has; empty after five seconds.
    std::string Recorded(pid_t& pid)
    {
        for (int i = 0; i < 500; ++i) {
            if (access((folder_ + "/argv").c_str(), F_OK) == 0) {
                pid = atoi(twtest::ReadFileContents(folder_ + "/argv.pid").c_str());
                return twtest::ReadFileContents(folder_ + "/argv");
            }
            QTest::qWait(10);
        }
        return std::string();
    }

private:
    twtest::TempDir dir_;
    std::string partner_;
    std::string folder_;
    OwnPathReader old_;
};

}  // namespace twtest
