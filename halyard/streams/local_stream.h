// A local shell: the user's login shell on a new pseudo-terminal, carried
// like a serial line over the master side. Everything the child needs is
// made before the fork, since this process has threads: the child only
// makes async-signal-safe calls before it runs the shell.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

#include "halyard/streams/serial_stream.h"

struct termios;
struct winsize;

namespace Halyard {

struct LocalAccount {
    std::string shell;
    std::string home;
};

class LocalStream : public SerialStream {
public:
    // The account of the real user; false when there is none.
    using AccountLookup = bool (*)(LocalAccount& account);
    using ForkPty = pid_t (*)(int* master, char* name, const termios* settings, const winsize* size);
    // For tests: another account, another forkpty (null: the real ones).
    static void SetAccountLookup(AccountLookup lookup);
    static void SetForkPty(ForkPty fork);

    explicit LocalStream(ITermSession* owner);
    ~LocalStream() override;

    void SetWindowSize(int rows, int columns) override;
    void ApplyConfigChanges() override;
    bool IsEstablished() override { return true; }
    TermStream* Recreate(ITermSession* owner) override { return RecreateConnecting<LocalStream>(owner); }
    void Close(bool force) override;
    VString GetProtocolName() override;
    pid_t GetShellProcess() const { return m_child; }

protected:
    int OpenPort(VReportMessageParams& report) override;
    void OnAttachFailed() override { Reap(); }
    // The shell and every holder of the terminal's other side are gone.
    uint32_t MapReadStatus(uint32_t status) override;

private:
    // Collects the shell's exit status without blocking the caller.
    void Reap();

    std::atomic<pid_t> m_child;
    std::atomic<bool> m_reaped;
};

}  // namespace Halyard
