// A program started the way the client starts editors, viewers and
// commands (detached), to see what it inherited.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace twtest {

class StartedProgram {
public:
    StartedProgram()
    {
        // Returns once the program has replaced the forked process, so the
        // descriptors it keeps are those it inherited.
        qint64 pid = 0;
        if (QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("600")}, QString(), &pid))
            m_pid = pid_t(pid);
    }
    ~StartedProgram()
    {
        if (m_pid > 0)
            kill(m_pid, SIGKILL);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool Started() const { return m_pid > 0; }

    // What its descriptors name: paths, "socket:[N]", "pipe:[N]".
    std::vector<std::string> OpenTargets() const
    {
        std::vector<std::string> targets;
        std::string folder = "/proc/" + std::to_string(m_pid) + "/fd";
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            return targets;
        while (dirent* entry = readdir(dir)) {
            char target[4096];
            ssize_t n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            if (n > 0)
                targets.emplace_back(target, size_t(n));
        }
        closedir(dir);
        return targets;
    }

private:
    pid_t m_pid = -1;
};

}  // namespace twtest
