#include "halyard/streams/socket_stream.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "config/model/global_config.h"
#include "foundation/runtime/resolver.h"
#include "halyard/streams/telnet_stream.h"
#include "protocols/raw/raw_config.h"
#include "protocols/telnet/telnet_config.h"
#include "recording_session.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/socat_peer.h"
#include "support/unanswered_peer.h"

namespace {

using twtest::PumpUntil;
using twtest::RecordingSession;

// "Connection closed due to timeout."
const uint32_t kTimedOut = 0xE1030043;

struct StreamKind {
    std::string name;
    IConnectConfig* (*makeConfig)();
    Halyard::TermStream* (*makeStream)(Halyard::ITermSession* owner);
};

void PrintTo(const StreamKind& kind, std::ostream* out) { *out << kind.name; }

// The notes after the Telnet stream's "lflow off" at its making.
std::string StreamNotes(const RecordingSession* session)
{
    std::string notes = session->Notes();
    const std::string made = "lflow off|";
    return notes.compare(0, made.size(), made) == 0 ? notes.substr(made.size()) : notes;
}

template <class C>
IConnectConfig* Make()
{
    return new C(nullptr, nullptr);
}

template <class S>
Halyard::TermStream* Open(Halyard::ITermSession* owner)
{
    return new S(owner);
}

// One stream to 127.0.0.1:port over its own recording session.
struct Connecting {
    Connecting(const StreamKind& kind, int port)
    {
        VUnknownPointer<IConnectConfig> config(kind.makeConfig());
        config->SetHostName("127.0.0.1");
        config->SetPort(uint16_t(port));
        session = new RecordingSession(config);
        stream = kind.makeStream(session);
        session->stream = stream;
        connected = stream->Connect();
    }
    ~Connecting() { twtest::EndStream(stream, session); }
    Connecting(const Connecting&) = delete;
    Connecting& operator=(const Connecting&) = delete;

    RecordingSession* session = nullptr;
    Halyard::TermStream* stream = nullptr;
    bool connected = false;
};

class SocketStreamConnectWatch : public testing::TestWithParam<StreamKind> {
protected:
    void SetUp() override
    {
        twtest::QtApp();
        if (!GetProcessResolver())
            StartProcessResolver();
        GetGlobalConfig()->SetNumber("Connection Idle Timeout", 1);
    }
    void TearDown() override { GetGlobalConfig()->SetNumber("Connection Idle Timeout", 0); }
};

// A connect that never completes ends after the connections' wait with the
// reason in the tab and a timed-out close (which the reconnect rules
// follow). A host that took the connection and says nothing is not given
// up: a raw or Telnet host may stay silent until it is typed at. A stream
// closed while connecting shows no late reason.
TEST_P(SocketStreamConnectWatch, AConnectThatNeverCompletesTimesOutAndASilentHostStays)
{
    twtest::SocatPeer silent(twtest::SocatPeer::Mode::Record);
    TW_START_PEER_OR_SKIP(silent);
    twtest::UnansweredPeer blackhole;
    TW_START_PEER_OR_SKIP(blackhole);

    Connecting abandoned(GetParam(), blackhole.port());
    ASSERT_TRUE(abandoned.connected);
    abandoned.stream->Close(false);
    ASSERT_TRUE(abandoned.session->WaitClosed()) << abandoned.session->Notes();

    Connecting quiet(GetParam(), silent.port());
    ASSERT_TRUE(quiet.connected);
    ASSERT_TRUE(PumpUntil([&] { return quiet.session->Notes().find("event 4") != std::string::npos; }, 20000))
        << quiet.session->Notes();
    // Armed after the others, so it runs out last.
    Connecting unanswered(GetParam(), blackhole.port());
    ASSERT_TRUE(unanswered.connected);

    const std::string reason =
        "No answer from 127.0.0.1:" + std::to_string(blackhole.port()) + " within 1 seconds to the connection.";
    ASSERT_TRUE(unanswered.session->WaitClosed(20000)) << unanswered.session->Notes();
    EXPECT_EQ(unanswered.session->closeCode, kTimedOut) << unanswered.session->closeText;
    EXPECT_EQ(unanswered.session->closeText, "Connection closed due to timeout.\n");
    EXPECT_EQ(StreamNotes(unanswered.session), "data|closed 0") << "no connected event, the reason, a close that may reconnect";
    EXPECT_EQ(unanswered.session->received, "\r\n" + reason + "\r\n");

    EXPECT_FALSE(quiet.session->closed) << quiet.session->Notes();
    ASSERT_EQ(quiet.stream->Write(reinterpret_cast<const uint8_t*>("still"), 5), 5);
    ASSERT_TRUE(PumpUntil([&] { return silent.received().find("still") != std::string::npos; }))
        << silent.received();
    EXPECT_FALSE(quiet.session->closed) << quiet.session->Notes();

    EXPECT_EQ(StreamNotes(abandoned.session), "closed 0");
    EXPECT_EQ(abandoned.session->closeCode, 0u);
    EXPECT_EQ(abandoned.session->received, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SocketStreamConnectWatch,
                         testing::Values(StreamKind{"Raw", Make<RawConfig>, Open<Halyard::RawStream>},
                                         StreamKind{"Telnet", Make<TelnetConfig>, Open<Halyard::TelnetStream>}),
                         twtest::NameOfCase());

}  // namespace
