// Another process holding the configuration folder's save lock for a
// while, as the other client does around its saves; it marks the moment
// it lets go, so a test can tell whether its own save waited.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "foundation/runtime/ipc_lock.h"

namespace twtest {

class OtherClientSaving {
public:
    OtherClientSaving(const std::string& folder, const std::string& doneMark, int holdMs = 400) : done_(doneMark)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        child_ = fork();
        if (child_ == 0) {
            VUnknownPointer<VIpcLock> lock(CreateSaveLock(VString(folder.c_str())));
            lock->Lock();
            char byte = lock->IsHeld() ? 'y' : 'n';
            (void)!write(ready[1], &byte, 1);
            usleep(useconds_t(holdMs) * 1000);
            std::ofstream(doneMark.c_str()) << "out";
            lock->Unlock();
            _exit(0);
        }
        char byte = 0;
        holding_ = child_ > 0 && read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
        close(ready[1]);
    }
    ~OtherClientSaving() { Wait(); }
    OtherClientSaving(const OtherClientSaving&) = delete;
    OtherClientSaving& operator=(const OtherClientSaving&) = delete;

    bool Holding() const { return holding_; }
    bool LetGo() const { return access(done_.c_str(), F_OK) == 0; }
    // The child's exit status once it ended; -1 when there was none.
    int Wait()
    {
        if (child_ <= 0)
            return status_;
        int status = 0;
        if (waitpid(child_, &status, 0) == child_ && WIFEXITED(status))
            status_ = WEXITSTATUS(status);
        child_ = -1;
        return status_;
    }

private:
    std::string done_;
    pid_t child_ = -1;
    bool holding_ = false;
    int status_ = -1;
};

}  // namespace twtest
