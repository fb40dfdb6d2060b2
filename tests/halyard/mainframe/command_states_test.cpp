// The command rules over plain session records: file drops, the upload
// list, a lock and the script commands.
#include "halyard/mainframe/command_states.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Halyard::ActionStates;
using Halyard::SessionFacts;

std::map<std::string, int> Enabled(const ActionStates& states)
{
    std::map<std::string, int> enabled;
    for (const Halyard::ActionState& state : states)
        if (state.enabled >= 0)
            enabled[state.name] = state.enabled;
    return enabled;
}

SessionFacts Connected()
{
    SessionFacts facts;
    facts.connected = facts.wasConnected = facts.hasStream = true;
    return facts;
}

struct DropCase {
    const char* name;
    int droppedPaths;
    bool folder;
    int uploadList;
    // Xmodem, ASCII, Binary, Ymodem, Kermit, Zmodem upload.
    bool expected[6];
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class TransferDrops : public testing::TestWithParam<DropCase> {};

TEST_P(TransferDrops, SendCommandsFollowTheDroppedPaths)
{
    const DropCase& c = GetParam();
    SessionFacts facts = Connected();
    facts.droppedPaths = c.droppedPaths;
    facts.droppedFolder = c.folder;
    facts.uploadListEntries = c.uploadList;
    std::map<std::string, int> enabled = Enabled(Halyard::TransferCommandStates(facts, false));
    const char* names[] = {"actionTransferSendXmodem", "actionTransferSendAscii", "actionTransferSendBinary",
                           "actionTransferSendYmodem", "actionTransferSendKermit",
                           "actionTransferStartZmodemUpload"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(enabled.at(names[i]), c.expected[i]) << names[i];
}

INSTANTIATE_TEST_SUITE_P(
    Drops, TransferDrops,
    testing::Values(DropCase{"TwoFiles", 2, false, 0, {false, false, false, true, true, true}},
                    DropCase{"OneFile", 1, false, 0, {true, true, true, true, true, true}},
                    DropCase{"AFileAndAFolder", 2, true, 0, {false, false, false, false, false, false}},
                    DropCase{"NoDropEmptyList", -1, false, 0, {true, true, true, true, true, false}},
                    DropCase{"NoDropListed", -1, false, 3, {true, true, true, true, true, true}},
                    // A drop decides over the list.
                    DropCase{"FolderDropWithList", 1, true, 3, {false, false, false, false, false, false}}),
    [](const testing::TestParamInfo<DropCase>& info) { return info.param.name; });

TEST(TransferStates, NothingTransfersWhileLockedBusyOrTn3270)
{
    struct Case {
        const char* what;
        void (*set)(SessionFacts&);
    };
    const Case cases[] = {
        {"locked", [](SessionFacts& f) { f.locked = true; }},
        {"busy", [](SessionFacts& f) { f.busy = true; }},
        {"TN3270", [](SessionFacts& f) { f.tn3270 = true; }},
        {"closing", [](SessionFacts& f) { f.closing = true; }},
        {"not connected", [](SessionFacts& f) { f.connected = false; }},
    };
    for (const Case& c : cases) {
        SessionFacts facts = Connected();
        c.set(facts);
        std::map<std::string, int> enabled = Enabled(Halyard::TransferCommandStates(facts, false));
        for (const char* name : {"actionTransferSendXmodem", "actionTransferReceiveKermit",
                                 "actionTransferReceiveAscii", "actionTransferZmodemUploadList"})
            EXPECT_EQ(enabled.at(name), 0) << c.what << ": " << name;
    }
    // A capture still running can be stopped.
    SessionFacts capturing = Connected();
    capturing.locked = true;
    capturing.capturing = true;
    EXPECT_EQ(Enabled(Halyard::TransferCommandStates(capturing, false)).at("actionTransferReceiveAscii"), 1);
}

TEST(LockStates, ALockGreysEveryPartnerButKeepsUnlock)
{
    SessionFacts facts = Connected();
    facts.locked = true;
    ActionStates states = Halyard::LockCommandStates(facts, false, false);
    std::map<std::string, int> enabled = Enabled(states);
    for (const char* name :
         {"actionFileDisconnect", "actionFileReconnect", "actionTabCloneSession", "actionTabNewSftp",
          "actionEditClearScrollback", "actionEditClearScreen", "actionEditClearScreenAndScrollback",
          "actionEditReset", "actionEditSendBreak", "actionTransferSendAscii", "actionTransferStartZmodemUpload",
          "actionTransferPasteFilenames", "actionScriptRun", "actionScriptStartRecording"})
        EXPECT_EQ(enabled.at(name), 0) << name;
    EXPECT_EQ(enabled.at("actionLockSession"), 1);
    for (const Halyard::ActionState& state : states) {
        if (state.name == "actionLockSession") {
            EXPECT_EQ(state.text, Halyard::kTextUnlockSession);
        }
    }
}

TEST(LockStates, NoLockBeforeTheFirstConnectionOrWhileRecording)
{
    for (bool recording : {false, true}) {
        SessionFacts facts;
        facts.wasConnected = recording;
        facts.recording = recording;
        ActionStates states = Halyard::LockCommandStates(facts, false, false);
        for (const Halyard::ActionState& state : states)
            if (state.name == "actionLockSession") {
                EXPECT_EQ(state.enabled, 0) << "recording " << recording;
                EXPECT_EQ(state.text, 0u) << "a disabled Lock keeps its text";
            }
    }
}

TEST(ScriptStates, DisabledScriptingLeavesTheCommandsAlone)
{
    SessionFacts facts = Connected();
    EXPECT_TRUE(Halyard::ScriptCommandStates(&facts, true).empty());
    EXPECT_TRUE(Halyard::ScriptCommandStates(nullptr, true).empty());
    std::map<std::string, int> none = Enabled(Halyard::ScriptCommandStates(nullptr, false));
    EXPECT_EQ(none, (std::map<std::string, int>{{"actionScriptRun", 1},
                                                {"actionScriptStop", 0},
                                                {"actionScriptStartRecording", 1},
                                                {"actionScriptStopRecording", 0},
                                                {"actionScriptCancelRecording", 0}}));
    facts.scriptRunning = facts.recording = true;
    std::map<std::string, int> running = Enabled(Halyard::ScriptCommandStates(&facts, false));
    EXPECT_EQ(running.at("actionScriptRun"), 0);
    EXPECT_EQ(running.at("actionScriptStop"), 1);
    EXPECT_EQ(running.at("actionScriptStopRecording"), 1);
}

TEST(ConnectStates, DisconnectNeedsAStreamOrACountdownAndNoDisableClose)
{
    struct Case {
        const char* what;
        bool stream, countdown, disableClose, locked;
        bool disconnect, reconnect;
    };
    const Case cases[] = {
        {"connected", true, false, false, false, true, false},
        {"reconnect pending", false, true, false, false, true, true},
        {"closed", false, false, false, false, false, true},
        {"Disable Close", true, false, true, false, false, false},
        {"locked and closed", false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SessionFacts facts;
        facts.hasStream = c.stream;
        facts.reconnectPending = c.countdown;
        facts.disableClose = c.disableClose;
        facts.locked = c.locked;
        std::map<std::string, int> enabled = Enabled(Halyard::ConnectCommandStates(facts, false, false, true));
        EXPECT_EQ(enabled.at("actionFileDisconnect"), c.disconnect) << c.what;
        EXPECT_EQ(enabled.at("actionFileReconnect"), c.reconnect) << c.what;
    }
}

}  // namespace
