// A session's logon: the expect/send pairs of its configuration, worked
// through as host output arrives, on the user-interface thread inside the
// session's processing of received data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/text/vstring.h"
#include "halyard/session/term_session_hooks.h"

namespace Halyard {

// Finds one text in a stream of bytes fed in blocks. A mismatch falls
// back to the longest prefix that is still a suffix of what was seen, so a
// text whose first characters repeat (aab in aaab) is still found.
class ByteMatcher {
public:
    explicit ByteMatcher(std::vector<uint8_t> pattern);
    // True once the text has been seen, the byte that completed it included.
    bool Feed(uint8_t byte);
    bool Found() const { return matched_ == pattern_.size(); }
    bool Empty() const { return pattern_.empty(); }

private:
    std::vector<uint8_t> pattern_;
    std::vector<size_t> fallback_;
    size_t matched_ = 0;
};

class LogonScript : public ILogonScript {
public:
    // From the session's configuration: an initial carriage return when it
    // asks for one, then each pair's expect and its send with a carriage
    // return.
    explicit LogonScript(TermSession* session);
    ~LogonScript() override;

    void Feed(const TermDataBuffer& buffer) override;
    // Carries out what the bytes so far allow. A send that follows a met
    // expect, and the initial return, wait until the host has been quiet
    // for kSettleMs: a host that prints its prompt and only then gets ready
    // to read (login turns echo off and flushes its input after
    // "Password:") would lose it. The initial return is left out when the
    // host's output already meets the first expect.
    void Step() override;
    void Settled() override;
    bool IsFinished() override { return current_ >= statements_.size(); }

    static const unsigned kSettleMs = 200;

private:
    struct Statement {
        bool expect;
        VString send;  // secure: passwords travel here
        std::unique_ptr<ByteMatcher> matcher;
    };
    // Feeds the expect the queued bytes; true once it is met.
    bool Match(Statement& statement);

    TermSession* session_;
    bool strip8thBit_;
    std::vector<Statement> statements_;
    size_t current_ = 0;
    std::vector<uint8_t> queue_;
    size_t read_ = 0;
    bool busy_ = false;
    bool initialCr_ = false;  // the list starts with the initial return
    bool settling_ = false;   // an expect was met; its send waits for quiet
    bool settled_ = false;
    bool armed_ = false;      // the session's settle timer runs
};

// Makes the sessions run their logon lists and logon script files once
// connected.
void InstallLogonScripts();

}  // namespace Halyard
