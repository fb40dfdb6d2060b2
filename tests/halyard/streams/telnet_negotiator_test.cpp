/*
 * Drives the Telnet negotiator with raw host bytes, no socket involved, and compares the data it
 * lets through, the replies it builds, the events it raises and the traces it writes. Feeder
 * stands in for a receive loop: it keeps unfinished input between reads and calls Step until the
 * negotiator asks for more. Replies pile up in the negotiator until a test takes them, so the
 * point at which they are taken decides what a comparison covers. Outgoing data is tested apart
 * from this, through Escape. Most inputs are hex text, because they hold bytes that are awkward in
 * a string literal.
 */
#include "halyard/streams/telnet_negotiator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_text.h"

namespace {

using Halyard::TelnetNegotiator;

using twtest::Unhex;


// Keeps mode changes and traces in separate lists, so a test can compare the exact order of one
// without the other getting in between.
struct Events : Halyard::TelnetEvents {
    void OnBinaryMode(bool on) override { notes.push_back(on ? "binary on" : "binary off"); }
    void OnLocalFlowControl(bool on) override { notes.push_back(on ? "lflow on" : "lflow off"); }
    void TraceLine(const std::string& line) override { traces.push_back(line); }
    std::vector<std::string> notes;
    std::vector<std::string> traces;
};

// Feeds each read in turn as the stream's receive loop does; returns the
// host data, leaving what waits for more input in `input`.
struct Feeder {
    explicit Feeder(const TelnetNegotiator::Settings& settings = TelnetNegotiator::Settings())
        : negotiator(&events, settings) {}

    // Each Step reports in `used` how many bytes to skip and returns how many data bytes follow
    // them. For "ab" and a lone IAC, the two letters come out as data and the IAC stays in
    // `input`, to be joined with the next read. A Step that neither skips nor returns data must be
    // negative, or this loop would not end.
    std::string Read(const std::string& bytes)
    {
        input += bytes;
        std::string data;
        size_t position = 0;
        while (position < input.size()) {
            size_t used = 0;
            int n = negotiator.Step(reinterpret_cast<const uint8_t*>(input.data()) + position,
                                    input.size() - position, &used);
            // Negative means the rest is incomplete. `position` is left alone, so those bytes are
            // offered again from their start next time.
            if (n < 0)
                break;
            position += used;
            data += input.substr(position, size_t(n));
            position += size_t(n);
        }
        input.erase(0, position);
        return data;
    }
    // Swapping empties the negotiator's own buffer, so the next call shows only what was answered
    // since this one.
    std::string TakeReplies()
    {
        std::string replies;
        replies.swap(negotiator.Replies());
        return twtest::Hex(replies, " ");
    }

    Events events;
    TelnetNegotiator negotiator;
    std::string input;
};

struct NegotiationCase {
    const char* name;
    const char* terminalType;
    int columns;
    // When set, the requests are taken and checked on their own first, so `replies` holds only the
    // answers to the host.
    bool opening;         // our opening requests were sent first
    const char* host;     // hex the host sends
    const char* replies;  // hex we answer
};
void PrintTo(const NegotiationCase& c, std::ostream* os) { *os << c.name; }

class TelnetNegotiation : public testing::TestWithParam<NegotiationCase> {};

TEST_P(TelnetNegotiation, AnswersExactly)
{
    const NegotiationCase& c = GetParam();
    TelnetNegotiator::Settings settings;
    settings.terminalType = c.terminalType;
    Feeder feeder(settings);
    // Rows come first here but columns go first on the wire: 24 rows and 80 columns are sent as 00
    // 50 00 18.
    feeder.negotiator.SetWindowSize(24, c.columns);
    if (c.opening) {
        feeder.negotiator.SendOpeningRequests();
        EXPECT_EQ(feeder.TakeReplies(), "ff fd 03 ff fb 18");
    }
    EXPECT_EQ(feeder.Read(Unhex(c.host)), "");
    EXPECT_EQ(feeder.TakeReplies(), c.replies);
    // An empty remainder proves that every command was taken as complete and none is still waiting
    // for bytes.
    EXPECT_EQ(feeder.input, "");
}

// In the hex, ff is IAC and fb, fc, fd, fe are WILL, WONT, DO, DONT. RefusalAcknowledged shows
// which of them need an answer: DO 05 and WILL 06 are refused with WONT 05 and DONT 06, while the
// host's DONT 05 and WONT 06 that follow draw nothing. A repeated WILL for an option already
// accepted is quiet too, but a repeated DO for a refused one is refused each time. A column count
// of 255 is the byte ff, which has to be doubled inside a sub-negotiation so that it isn't read as
// IAC.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetNegotiation,
    testing::Values(
        NegotiationCase{"WillEchoWillSga", "vt100", 80, false, "ff fb 01 ff fb 03", "ff fd 01 ff fd 03"},
        NegotiationCase{"SecondWillEchoIsQuiet", "vt100", 80, false, "ff fb 01 ff fb 01", "ff fd 01"},
        NegotiationCase{"TerminalType", "vt100", 80, false, "ff fd 18 ff fa 18 01 ff f0",
                        "ff fb 18 ff fa 18 00 76 74 31 30 30 ff f0"},
        NegotiationCase{"WindowSize", "vt100", 80, false, "ff fd 1f", "ff fb 1f ff fa 1f 00 50 00 18 ff f0"},
        NegotiationCase{"WindowSize255ColumnsIsDoubled", "vt100", 255, false, "ff fd 1f",
                        "ff fb 1f ff fa 1f 00 ff ff 00 18 ff f0"},
        NegotiationCase{"DoEchoRefused", "vt100", 80, false, "ff fd 01", "ff fc 01"},
        NegotiationCase{"EndOfRecordForIbm", "IBM-3278-2", 80, false, "ff fb 19", "ff fd 19"},
        NegotiationCase{"EndOfRecordRefusedForVt100", "vt100", 80, false, "ff fb 19", "ff fe 19"},
        // Answers to what is pending draw nothing more: no loop.
        NegotiationCase{"AnswersToOpeningRequests", "vt100", 80, true, "ff fb 03 ff fd 18", ""},
        NegotiationCase{"RefusalAcknowledged", "vt100", 80, false, "ff fd 05 ff fe 05 ff fb 06 ff fc 06",
                        "ff fc 05 ff fe 06"},
        NegotiationCase{"HostInsistsAfterRefusal", "vt100", 80, false, "ff fd 05 ff fd 05 ff fd 05",
                        "ff fc 05 ff fc 05 ff fc 05"},
        NegotiationCase{"AuthenticationIsNull", "vt100", 80, false, "ff fd 25 ff fa 25 01 02 00 00 00 ff f0",
                        "ff fb 25 ff fa 25 00 00 00 ff f0"},
        NegotiationCase{"AuthenticationReplyRefused", "vt100", 80, false, "ff fa 25 02 02 00 ff f0", "ff fc 25"},
        NegotiationCase{"EnvironDropped", "vt100", 80, false, "ff fa 24 01 ff ff 02 ff f0", ""},
        NegotiationCase{"OtherCommandsIgnored", "vt100", 80, false, "ff f1 ff f9 ff f6", "" }),
    [](const testing::TestParamInfo<NegotiationCase>& info) { return info.param.name; });

TEST(TelnetNegotiator, TracesNameWhatIsSentAndReceived)
{
    Feeder feeder;
    feeder.negotiator.SendOpeningRequests();
    // Four inputs in one read: DO NAWS, an authentication SEND, an ENVIRON sub-negotiation that is
    // dropped, and a bare DMARK. No window size was set, so the 24 by 80 in the trace is the
    // negotiator's starting size.
    feeder.Read(Unhex("ff fd 1f ff fa 25 01 00 00 ff f0 ff fa 24 00 ff f0 ff f2"));
    std::vector<std::string> expected = {
        "SENT do SUPPRESS GO AHEAD",
        "SENT will TERMINAL TYPE",
        "RCVD do NAWS",
        "SENT will NAWS",
        "SENT TN_OPT_WINDOW_SIZE (rows: 24, cols: 80)",
        "RCVD Authenticate SEND Null",
        "SENT Authenticate IS NULL [didn't support any requested auth methods]",
        "Unexpected telnet sub-option data dropped.",
        "RCVD DMARK",
    };
    EXPECT_EQ(feeder.events.traces, expected);
}

TEST(TelnetNegotiator, CommandsAndCrNulSplitAcrossReadsWaitForTheRest)
{
    Feeder feeder;
    // IAC at the end of a read, and inside a command and a sub-negotiation.
    EXPECT_EQ(feeder.Read("ab\xff"), "ab");
    EXPECT_EQ(feeder.input, "\xff");
    // The literal is split because a hex escape takes every hex digit after it, and the c would
    // become part of it. The first ff pairs with the one left over from the read before and yields
    // one data byte; the closing ff fd waits for its option.
    EXPECT_EQ(feeder.Read("\xff" "c\xff\xfd"), "\xff" "c");
    EXPECT_EQ(feeder.TakeReplies(), "");
    // The first byte, 18, completes the DO and is answered at once. The sub-negotiation after it
    // still lacks its last byte, so its reply has to wait for the f0 of the next read.
    EXPECT_EQ(feeder.Read(std::string("\x18\xff\xfa\x18\x01\xff", 6)), "");
    EXPECT_EQ(feeder.TakeReplies(), "ff fb 18");
    EXPECT_EQ(feeder.Read("\xf0" "d"), "d");
    EXPECT_EQ(feeder.TakeReplies(), "ff fa 18 00 76 74 31 30 30 ff f0");
    // CR NUL is CR, also when the NUL comes in the next read.
    EXPECT_EQ(feeder.Read(std::string("x\r\0y\r", 5)), "x\ry\r");
    // The CR ending the read before was already handed out, so the negotiator has to remember it
    // to drop this leading NUL.
    EXPECT_EQ(feeder.Read(std::string("\0z", 2)), "z");
    // Only a NUL directly after the CR is dropped; with LF between them it is host data.
    EXPECT_EQ(feeder.Read(std::string("\r\n\0", 3)), std::string("\r\n\0", 3));
}

TEST(TelnetNegotiator, BinaryReceiveKeepsTheNulAfterCr)
{
    Feeder feeder;
    feeder.negotiator.SendOpeningRequests();
    // DO 00 asks us to send binary and WILL 00 offers binary from the host. Both are accepted, yet
    // one "binary on" is expected for the pair.
    feeder.Read(Unhex("ff fd 00 ff fb 00"));
    EXPECT_EQ(feeder.TakeReplies(), "ff fd 03 ff fb 18 ff fb 00 ff fd 00");
    EXPECT_TRUE(feeder.negotiator.BinaryReceive());
    EXPECT_EQ(feeder.events.notes, std::vector<std::string>{"binary on"});
    EXPECT_EQ(feeder.Read(std::string("\r\0", 2)), std::string("\r\0", 2));
    // DONT 00 takes back the direction we send in, and that alone is enough for the off event.
    feeder.Read(Unhex("ff fe 00"));
    EXPECT_EQ(feeder.events.notes, (std::vector<std::string>{"binary on", "binary off"}));
}

TEST(TelnetNegotiator, EndOfRecordIsMarkedAndLocalFlowFollowsTheHost)
{
    TelnetNegotiator::Settings settings;
    settings.terminalType = "IBM-3278-2";
    Feeder feeder(settings);
    // Option 19 is agreed in both directions, then DO 21 turns local flow control on and the two
    // sub-negotiations switch it off (00) and on again (01), which gives the three notes in order.
    feeder.Read(Unhex("ff fb 19 ff fd 19 ff fd 21 ff fa 21 00 ff f0 ff fa 21 01 ff f0"));
    EXPECT_TRUE(feeder.negotiator.EndOfRecordMode());
    EXPECT_EQ(feeder.events.notes, (std::vector<std::string>{"lflow on", "lflow off", "lflow on"}));
    // ff ef is the end-of-record mark: it is left out of the data and shows up only through
    // TakeRecordEnded.
    EXPECT_EQ(feeder.Read(Unhex("41 ff ef")), "A");
    EXPECT_TRUE(feeder.negotiator.TakeRecordEnded());
}

TEST(TelnetNegotiator, LineModeAndEchoFollowEchoAndSga)
{
    Feeder feeder;
    // Before any negotiation: edit locally with echo.
    EXPECT_TRUE(feeder.negotiator.LocalLineMode());
    EXPECT_TRUE(feeder.negotiator.LocalEcho());
    feeder.Read(Unhex("ff fb 03"));
    EXPECT_TRUE(feeder.negotiator.LocalLineMode());
    EXPECT_TRUE(feeder.negotiator.LocalEcho()) << "SGA alone: the host has not said it echoes";
    // SGA is already on from the read before, so this echo is what ends local line editing.
    feeder.Read(Unhex("ff fb 01"));
    EXPECT_FALSE(feeder.negotiator.LocalLineMode());
}

// Data and wire are std::string and not char pointers, because several cases hold a NUL that would
// cut a C string short.
struct EscapeCase {
    const char* name;
    std::string data;
    bool bareCr;
    std::string wire;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class TelnetEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(TelnetEscape, SendsDataSafely)
{
    Events events;
    TelnetNegotiator::Settings settings;
    settings.bareCr = GetParam().bareCr;
    TelnetNegotiator negotiator(&events, settings);
    const std::string& data = GetParam().data;
    EXPECT_EQ(twtest::Hex(negotiator.Escape(reinterpret_cast<const uint8_t*>(data.data()), data.size()), " "),
              twtest::Hex(GetParam().wire, " "));
}

// What follows a CR decides: a CR before b gets a NUL, while CR LF and CR NUL stay as they are. A
// CR at the end gets its NUL at once, without waiting to see what the next write brings. With
// bareCr set no NUL is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetEscape,
    testing::Values(EscapeCase{"CrThenByte", "a\rb", false, std::string("a\r\0b", 4)},
                    EscapeCase{"CrLfUnchanged", "a\r\n", false, "a\r\n"},
                    EscapeCase{"CrNulUnchanged", std::string("a\r\0", 3), false, std::string("a\r\0", 3)},
                    EscapeCase{"CrAtTheEnd", "a\r", false, std::string("a\r\0", 3)},
                    EscapeCase{"IacDoubled", "\xff", false, "\xff\xff"},
                    EscapeCase{"BareCr", "a\rb", true, "a\rb"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

// The host's data is scanned a block at a time for IAC and CR NUL: the same
// data comes out whether it arrives whole or a byte per read.
struct DataCase {
    const char* name;
    std::string host;
    std::string data;
};
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

class TelnetData : public testing::TestWithParam<DataCase> {};

TEST_P(TelnetData, SameWholeOrAByteAtATime)
{
    Feeder whole;
    EXPECT_EQ(twtest::Hex(whole.Read(GetParam().host), " "), twtest::Hex(GetParam().data, " "));
    Feeder bytes;
    std::string data;
    // A single byte often ends inside a command; it then stays in the feeder's input and the next
    // byte is joined to it.
    for (char b : GetParam().host)
        data += bytes.Read(std::string(1, b));
    EXPECT_EQ(twtest::Hex(data, " "), twtest::Hex(GetParam().data, " "));
}

// A NUL is dropped only when it comes straight after a CR on the wire. In CrCrNul the first NUL
// goes and the second stays, since the byte before it is a NUL. An escaped IAC or a command such
// as ff f1 between the two also breaks the pair, so the NUL is kept there. Explicit lengths are
// needed wherever a literal holds a NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetData,
    testing::Values(DataCase{"PlainText", "some text\r\n", "some text\r\n"},
                    DataCase{"CrNulIsCr", std::string("a\r\0b\r\0\r\0", 8), "a\rb\r\r"},
                    DataCase{"NulNotAfterCrStays", std::string("\0a\0\n\0", 5), std::string("\0a\0\n\0", 5)},
                    DataCase{"CrThenEscapedIacThenNul", std::string("\r\xff\xff\0", 4), std::string("\r\xff\0", 3)},
                    DataCase{"NulAfterACommand", std::string("\r\xff\xf1\0x", 5), std::string("\r\0x", 3)},
                    DataCase{"CrCrNul", std::string("\r\r\0\0", 4), std::string("\r\r\0", 3)}),
    [](const testing::TestParamInfo<DataCase>& info) { return info.param.name; });

}  // namespace
