// A socket stream of type S with its protocol's configuration C over a
// recording session, to 127.0.0.1 on a port the test's peer listens on;
// closed and released at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/runtime/resolver.h"
#include "protocols/raw/raw_config.h"
#include "protocols/telnet/telnet_config.h"
#include "recording_session.h"

namespace twtest {

template <class S, class C = TelnetConfig>
class StreamFixture : public testing::Test {
protected:
    void SetUp() override
    {
        QtApp();
        if (!GetProcessResolver())
            StartProcessResolver();
        config = new C(nullptr, nullptr);
        config->SetHostName("127.0.0.1");
    }
    void TearDown() override
    {
        EndStream(stream, session);
    }
    // Starts connecting; `consume` false leaves received bytes unread.
    void Open(int port, bool consume = true)
    {
        config->SetPort(uint16_t(port));
        session = new RecordingSession(config);
        session->consume = consume;
        if (!terminalType.empty())
            session->terminalType = terminalType;
        stream = new S(session);
        session->stream = stream;
        ASSERT_TRUE(stream->Connect());
    }
    // Until the stream has said the session is ready (event 4); generous,
    // as a loaded machine may take seconds to accept.
    bool WaitReady()
    {
        return PumpUntil([&] { return session->Notes().find("event 4") != std::string::npos; }, 20000);
    }
    int Send(const std::string& text)
    {
        return stream->Send(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()));
    }

    VUnknownPointer<C> config;
    // The session's terminal type, when set before Open.
    std::string terminalType;
    RecordingSession* session = nullptr;
    S* stream = nullptr;
};

}  // namespace twtest
