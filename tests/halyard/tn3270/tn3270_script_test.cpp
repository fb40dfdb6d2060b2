// A script in a TN3270 session against a scripted host: its waits see the
// text the 3270 screen shows and the keys typed into it, never the record
// bytes, and its IgnoreEscape flag is the emulator's.
#include <gtest/gtest.h>

#include <string>

#include "../scripting/script_bed.h"
#include "support/hex_text.h"
#include "support/peer.h"
#include "support/socat_peer.h"

namespace {

using twtest::Hex;
using twtest::SocatPeer;
using twtest::TestKey;

// Terminal type, then END OF RECORD and BINARY both ways.
std::string Negotiation()
{
    return "send fffd18\nexpect fffb18\nsend fffa1801fff0\n"
           "expect fffa1800" + Hex("IBM-3278-2") + "fff0\n"
           "send fffd19fffb19fffd00fffb00\n"
           "expect fffb19\nexpect fffd19\nexpect fffb00\nexpect fffd00\n";
}

// Erase/Write: protected "READY" at 1-5, an input field from 7 closed at 20,
// the cursor at 7.
const char kReadyScreen[] = "f5c31140401d60d9c5c1c4e81d401140d41d601140c713ffef";

SessionConfig* Tn3270Config(int port)
{
    SessionConfig* config = twtest::NewSessionConfig("Telnet");
    TerminalConfig& terminal = config->GetTerminalConfig();
    terminal.m_autoReconnect.SetValue(0);
    terminal.m_emulation.SetValue("TN3270");
    terminal.m_keymapName.SetValue("TN3270");
    IConnectConfig* telnet = config->GetTerminalConnectConfig();
    telnet->SetHostName("127.0.0.1");
    telnet->SetPort(uint16_t(port));
    return config;
}

TEST(Tn3270Script, WaitsSeeTheShownScreenTheTypedKeysAndTheCursor)
{
    SocatPeer host(SocatPeer::Mode::Exec);
    host.SetScript(Negotiation() + "expect 7d\nsend " + kReadyScreen + "\n");
    TW_START_PEER_OR_SKIP(host);
    VUnknownPointer<SessionConfig> config(Tn3270Config(host.port()));
    twtest::ScriptBed bed(config.Get());
    ASSERT_TRUE(bed.Connect()) << bed.session->ScreenText();
    std::string result = bed.Path("result");
    std::string script = "out = open('" + result + "', 'w')\n" + R"(
scr = hly.Screen
# Held output waits for the next wait: no screen passes unseen.
scr.Synchronous = True
scr.SendSpecial("TN3270_ENTER")
out.write("ready %d\n" % scr.WaitForString("READY", 10))
out.write("escape %d" % scr.IgnoreEscape)
scr.IgnoreEscape = 1
out.write(" %d\n" % scr.IgnoreEscape)
out.write("typing\n")
out.flush()
out.write("typed %d\n" % scr.WaitForString("xy", 10))
out.flush()
out.write("cursor %d\n" % scr.WaitForCursor(10))
out.close()
)";
    ASSERT_TRUE(bed.Start(script));
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::ReadFileContents(result).find("typing") != std::string::npos; },
                                  20000))
        << twtest::ReadFileContents(result) << bed.report << Hex(host.received()) << bed.session->ScreenText();
    EXPECT_NE(bed.session->ScreenText().find(" READY"), std::string::npos) << bed.session->ScreenText();
    // The keys come once the script is inside its wait for them.
    ASSERT_TRUE(twtest::PumpUntil([&] { return bed.session->GetScriptCommand() != nullptr; }, 20000))
        << "the script never started waiting for the typed keys";
    bed.session->Press(TestKey('X', 'x'));
    bed.session->Press(TestKey('Y', 'y'));
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::ReadFileContents(result).find("typed") != std::string::npos; },
                                  20000))
        << twtest::ReadFileContents(result) << bed.session->ScreenText();
    ASSERT_TRUE(twtest::PumpUntil([&] { return bed.session->GetScriptCommand() != nullptr; }, 20000))
        << "the script never started waiting for the cursor";
    // Tab takes the cursor from 9 back to the field's start at 7.
    bed.session->Press(TestKey(0x09, '\t'));
    ASSERT_TRUE(bed.WaitEnd(20000)) << twtest::ReadFileContents(result);
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(twtest::ReadFileContents(result), "ready 1\nescape 0 1\ntyping\ntyped 1\ncursor 1\n");
    EXPECT_EQ(bed.session->GetCursorColumn(), 7);
}

TEST(Tn3270Script, RecordBytesAreNotText)
{
    SocatPeer host(SocatPeer::Mode::Exec);
    // The Write shows "OK" at position 66; its address pair 41 42 spells
    // "AB" in ASCII, which a wait reading the raw bytes would take.
    host.SetScript(Negotiation() + "expect 7d\nsend f5c3114142d6d2ffef\n");
    TW_START_PEER_OR_SKIP(host);
    VUnknownPointer<SessionConfig> config(Tn3270Config(host.port()));
    twtest::ScriptBed bed(config.Get());
    ASSERT_TRUE(bed.Connect()) << bed.session->ScreenText();
    std::string result = bed.Path("result");
    std::string script = "out = open('" + result + "', 'w')\n" + R"(
scr = hly.Screen
scr.Synchronous = True
scr.SendSpecial("TN3270_ENTER")
out.write("%d\n" % scr.WaitForStrings(["AB", "OK"], 10))
out.close()
)";
    ASSERT_TRUE(bed.Run(script)) << twtest::ReadFileContents(result);
    EXPECT_EQ(bed.report, "");
    EXPECT_EQ(twtest::ReadFileContents(result), "2\n");
}

}  // namespace
