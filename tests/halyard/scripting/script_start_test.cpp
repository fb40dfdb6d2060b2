// Starting a script in a local-shell session: the refusals with their
// texts, and the language a file's name gives.
#include <gtest/gtest.h>

#include "config/model/global_config.h"
#include "halyard/session/term_session.h"
#include "script_bed.h"

namespace {

std::string Refusal(twtest::ScriptBed& bed, const std::string& path)
{
    VReportMessageParams report;
    if (bed.script->RunScript(path, report))
        return "";
    return report.GetCode() ? report.GetTextNoNewline() : "(no text)";
}

TEST(ScriptStart, LockedSessionAndARunningScriptRefuseTheStart)
{
    twtest::ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    std::string path = bed.Write("wait.py", "hly.Screen.WaitForString('never-comes', 0)\n");
    bed.session->Lock(VString("secret"));
    EXPECT_EQ(Refusal(bed, path), "The script cannot be started because the session is locked.");
    EXPECT_FALSE(bed.script->IsRunning());
    ASSERT_TRUE(bed.session->Unlock(VString("secret")));
    ASSERT_EQ(Refusal(bed, path), "");
    EXPECT_EQ(Refusal(bed, path),
              "The script cannot be run because a script is currently running.\nOnly one script at a time can be run.");
    bed.script->Cancel();
    ASSERT_TRUE(bed.WaitEnd(10000));
}

TEST(ScriptStart, DisabledScriptingNamesTheFileAfterEitherSeparator)
{
    twtest::ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    GetGlobalConfig()->SetFlag("Disable All Scripting", true);
    const char* kDisabled = "Scripting has been administratively disabled.\nYour script '%s' cannot be run.";
    char expected[200];
    for (const char* path : {"/home/u/logon.py", "C:\\scripts\\logon.py", "logon.py"}) {
        snprintf(expected, sizeof expected, kDisabled, "logon.py");
        EXPECT_EQ(Refusal(bed, path), expected) << path;
    }
    GetGlobalConfig()->SetFlag("Disable All Scripting", false);
    EXPECT_FALSE(bed.script->IsRunning());
}

// The name's ending decides the language only as ".py", exactly.
TEST(ScriptStart, AnUpperCaseEndingGivesNoLanguage)
{
    twtest::ScriptBed bed;
    ASSERT_TRUE(bed.Connect());
    ASSERT_TRUE(bed.Run("hly.Screen.Send('x')\n", 20000, "upper.PY"));
    EXPECT_EQ(bed.report,
              "Unable to determine script engine from file extension and no '$language' script header found.");
    ASSERT_TRUE(bed.Run("hly.Screen.Send('')\n", 20000, "lower.py"));
    EXPECT_EQ(bed.report, "");
}

}  // namespace

