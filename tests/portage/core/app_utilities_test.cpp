/*
 * Checks the helpers that turn user text into processes, port forwards, paths and messages by
 * calling them directly and comparing the results. Pure functions run over tables of cases, while
 * the launch tests start real programs and judge them by exit status. State shared by the whole
 * process is changed in two places, the search path and the profile store factory, and each is put
 * back before its test ends.
 */
#include "portage/core/app_utilities.h"
#include "portage/core/process_marker.h"

#include "config/ini_backend.h"
#include "config/profile_key.h"
#include "config/profile_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../../foundation/qt_test_loop.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace {

struct ArgumentCase {
    const char* name;
    const char* command;
    const char* argument;
    QStringList expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. A failing case then shows its name instead of raw bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class ProcessArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ProcessArguments, KeepTheArgumentOneWord)
{
    EXPECT_EQ(BuildProcessArguments(GetParam().command, GetParam().argument), GetParam().expected);
}

// Quotes and spaces split the command but not the argument: "vi %1" with "a b" gives two words,
// not three. Without a marker the argument becomes the last word, and an empty one adds no word.
const ArgumentCase kArgumentCases[] = {
    {"replaced_inside", "vi %1", "a b", {"vi", "a b"}},
    {"appended_without_marker", "viewer", "a b", {"viewer", "a b"}},
    {"nothing_to_append", "viewer", "", {"viewer"}},
    {"only_the_first_marker", "diff %1 %1", "x", {"diff", "x", "%1"}},
    {"quoted_program", "\"/opt/my tool/ed\" -n %1", "f", {"/opt/my tool/ed", "-n", "f"}},
    {"marker_inside_a_word", "ed --file=%1", "a b", {"ed", "--file=a b"}},
    {"quotes_in_argument_stay", "vi %1", "a\" \"b", {"vi", "a\" \"b"}},
    {"shell_text_is_no_command", "echo %1", "; rm -rf x", {"echo", "; rm -rf x"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProcessArguments, ::testing::ValuesIn(kArgumentCases),
                         twtest::NameOfCase());

TEST(LaunchProcess, AFileNameWithASpaceArrivesAsOneArgument)
{
    twtest::QtApp();
    twtest::TempDir dir;
    std::string file = dir.path() + "/a b";
    std::ofstream(file) << "x";
    // The test program exits with 0 only if its operand names a regular file, so true shows that
    // the program ran and that the name arrived whole. The next call has no marker and relies on
    // the argument being appended.
    EXPECT_TRUE(LaunchProcessAndWait("test -f %1", file.c_str(), nullptr));
    EXPECT_TRUE(LaunchProcessAndWait("test -f", file.c_str(), nullptr));
    // Split again, the name would be two words that name no file.
    EXPECT_FALSE(LaunchProcessAndWait("test -f %1", (dir.path() + "/a").c_str(), nullptr));
    EXPECT_FALSE(LaunchProcessAndWait("/nonexistent/program", "", nullptr));
}

TEST(LaunchProcess, AHeldChildWithMuchOutputDoesNotBlock)
{
    twtest::QtApp();
    ProcessHolder child;
    // A million bytes is more than a Linux pipe holds by default, so the child ends only if its
    // output is drained or discarded. The marker also keeps the script one word; split, sh would
    // run "head" alone and take the rest as positional parameters.
    ASSERT_TRUE(LaunchProcess("sh -c %1", "head -c 1000000 /dev/zero", nullptr, &child));
    ASSERT_TRUE(child != nullptr);
    EXPECT_TRUE(child->waitForFinished(10000));
    ReleaseProcess(child);
    EXPECT_EQ(child, nullptr);
}

TEST(LaunchProcess, RunsInTheWorkingFolder)
{
    twtest::QtApp();
    twtest::TempDir dir;
    std::ofstream(dir.path() + "/here") << "x";
    // The relative name exists only in the temporary folder, so success proves that the child
    // started there. The empty argument must add no word, or test would see an extra operand and
    // fail.
    EXPECT_TRUE(LaunchProcessAndWait("test -f here", "", dir.path().c_str()));
}

struct ForwardCase {
    const char* name;
    const char* spec;
    // "bind|listen|host|port|useHost", or null when refused.
    const char* expected;
};

void PrintTo(const ForwardCase& c, std::ostream* os) { *os << c.name; }

class PortForwardSpec : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(PortForwardSpec, ParsesOrRefuses)
{
    VArray<SSH2::PortForwardItem> forwards;
    bool ok = ParsePortForwardSpec(GetParam().spec, forwards);
    if (GetParam().expected == nullptr) {
        EXPECT_FALSE(ok);
        // A refused text must leave no half-parsed entry in the caller's list.
        EXPECT_EQ(forwards.GetCount(), 0u);
        return;
    }
    // Stops here on failure, because reading forwards[0] below needs an element.
    ASSERT_TRUE(ok);
    ASSERT_EQ(forwards.GetCount(), 1u);
    const SSH2::PortForwardItem& item = forwards[0];
    std::string got = std::string(item.bindAddress.GetString()) + "|" + std::to_string(item.listenPort) +
                      "|" + item.destHost.GetString() + "|" + std::to_string(item.destPort) + "|" +
                      std::to_string(item.useDestHost);
    EXPECT_EQ(got, GetParam().expected);
}

// Brackets keep the colons of an IPv6 address from counting as separators and are dropped from the
// result. An empty destination host is accepted and clears the last flag, as in "8080::80", while
// ports must lie between 1 and 65535.
const ForwardCase kForwardCases[] = {
    {"ipv6_bind", "[::1]:8080:example:80", "::1|8080|example|80|1"},
    {"no_bind", "8080:example:80", "|8080|example|80|1"},
    {"empty_host", "8080::80", "|8080||80|0"},
    {"ipv6_host", "8080:[fe80::1]:22", "|8080|fe80::1|22|1"},
    {"listen_port_zero", "0:host:80", nullptr},
    {"dest_port_zero", "8080:host:0", nullptr},
    {"port_not_decimal", "http:host:80", nullptr},
    {"port_too_big", "65536:host:80", nullptr},
    {"two_fields", "8080:80", nullptr},
    {"five_fields", "a:1:b:2:c", nullptr},
    {"unclosed_bracket", "[::1:8080:h:80", nullptr},
    {"empty_brackets", "[]:8080:h:80", nullptr},
    {"bracket_then_text", "[::1]x:8080:h:80", nullptr},
    {"empty", "", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, PortForwardSpec, ::testing::ValuesIn(kForwardCases),
                         twtest::NameOfCase());

TEST(CombineUnlessAbsolute, JoinsOnlyRelativePaths)
{
    struct {
        const char* base;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/home/u", "", "/home/u"},
        {"/home/u", "docs", "/home/u/docs"},
        {"/home/u/", "docs", "/home/u/docs"},
        {"/home/u", "/srv", "/srv"},
        {"", "docs", "docs"},
    };
    for (auto& c : cases) {
        VString base(c.base);
        // The base is changed in place: an absolute path replaces it, an empty one leaves it
        // alone, and a slash is added only where one is missing. An empty base gains no slash, so
        // "docs" stays relative.
        EXPECT_TRUE(CombineUnlessAbsolute(base, c.path));
        EXPECT_STREQ(base.GetString(), c.expected) << c.base << " + " << c.path;
    }
}

TEST(DropActionForModifiers, CopyMoveOrNone)
{
    // 1 is copy, 2 is move and 0 is neither. Shift and Control each have a meaning alone, but
    // together they cancel to 0.
    EXPECT_EQ(DropActionForModifiers(0), 1);
    EXPECT_EQ(DropActionForModifiers(kDropControl), 1);
    EXPECT_EQ(DropActionForModifiers(kDropShift), 2);
    EXPECT_EQ(DropActionForModifiers(kDropAlt), 2);
    EXPECT_EQ(DropActionForModifiers(kDropShift | kDropControl), 0);
}

}  // namespace

namespace {

TEST(OpenWithDesktop, OneItemOnlyAndAFailureSaysWhatWasToBeOpened)
{
    twtest::QtApp();
    twtest::TempDir dir;
    std::string file = dir.File("notes.txt");
    std::ofstream(file) << "x";
    // Starts as the opposite of the expected value, so the check below proves that even a refused
    // call writes it.
    bool isFile = true;
    VReportMessageParams message;
    EXPECT_FALSE(OpenWithDesktop(2, file.c_str(), nullptr, isFile, message));
    EXPECT_FALSE(isFile);
    EXPECT_EQ(message.GetCode(), kParameterIncorrect);

    // Without an opener on the search path the start fails.
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    // The temporary folder holds only notes.txt, so xdg-open cannot be found there.
    setenv("PATH", dir.path().c_str(), 1);
    bool opened = OpenWithDesktop(1, file.c_str(), dir.path().c_str(), isFile, message);
    bool folderIsFile = true;
    VReportMessageParams folderMessage;
    OpenWithDesktop(1, dir.path().c_str(), nullptr, folderIsFile, folderMessage);
    // Restored before the assertions, since a failing ASSERT returns at once and would leave later
    // tests with the changed search path.
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_FALSE(opened);
    EXPECT_TRUE(isFile);
    EXPECT_FALSE(folderIsFile);
    EXPECT_EQ(std::string(message.GetText()), "Failed to open a file browser on the local directory '" + file +
                                                  "': Failed to launch 'xdg-open' process.\n");
}

TEST(ProcessMarker, CarriesTheProcessIdAndTheProgram)
{
    std::string marker = StampProcessMarker(kConsoleToolMarkerId);
    char id[16];
    // The process id is written in lower-case hex, padded to eight digits: 4660 becomes
    // {00001234}.
    snprintf(id, sizeof id, "{%08x}", unsigned(getpid()));
    EXPECT_EQ(marker.rfind(id, 0), 0u);
    EXPECT_EQ(marker, std::string(id) + "{4622e240-9f08-4b79-8d99-1a88be94570e}" + kConsoleToolMarkerId +
                          "{bc34c3a4-2558-487d-bf16-0eb5c2f35d2f}");
}

}  // namespace

namespace {

TEST(PassiveModeForAllSessions, EverySavedSessionFollowsTheGlobalSettingAfterYes)
{
    twtest::TempDir dir;
    // The setter returns the factory it replaces. That one is kept to be put back at the end, when
    // the test's own comes back and is deleted.
    VIniFileStoreFactory* before = SetIniFileStoreFactory(new VIniFileStoreFactory(dir.path().c_str(), VString()));
    {
        VProfileStore store(nullptr);
        for (const char* path : {"Sessions/top", "Sessions/Folder/inner", "Sessions/Folder/Deeper/last"}) {
            VProfileKey session(*store.GetRootKey(), path, kProfileKeyCreate);
            session.SetDword("Is Session", 1);
            session.SetDword("Use Data Connection Type", 1);
        }
        // Names the subfolder "Deeper" in its parent's list; the count of 3 below includes the
        // session inside it.
        VProfileKey folderData(*store.GetRootKey(), "Sessions/Folder/__FolderData__", kProfileKeyCreate);
        folderData.SetString("Folder List", "Deeper:");
    }
    auto read = [](const char* path) {
        VProfileStore store(nullptr);
        VProfileKey session(*store.GetRootKey(), path, 0);
        // 7 is neither of the values the sessions hold, so a query that stores nothing cannot pass
        // for a real reading.
        DWORD value = 7;
        session.QueryDword("Use Data Connection Type", value);
        return value;
    };
    std::vector<std::string> asked;
    auto answer = [&](bool yes) {
        // The flag is captured by value because the returned callback outlives the parameter it
        // comes from; the list is shared by reference.
        return [&asked, yes](VReportMessageParams& question) {
            asked.push_back(question.GetText());
            return yes;
        };
    };
    // With the setting unchanged (2 to 2) no question is asked. After a change, No returns 0 and
    // leaves the sessions alone, while Yes returns the number of sessions changed.
    EXPECT_EQ(OfferPassiveModeForAllSessions(2, 2, answer(true)), 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(OfferPassiveModeForAllSessions(1, 2, answer(false)), 0);
    EXPECT_EQ(read("Sessions/top"), 1u);
    EXPECT_EQ(OfferPassiveModeForAllSessions(1, 2, answer(true)), 3);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "Would you like to change all session profiles to use the new, global, PASV setting?\n");
    // The sessions end at 0, not at the new global value 2: they follow the global setting rather
    // than copy it.
    for (const char* path : {"Sessions/top", "Sessions/Folder/inner", "Sessions/Folder/Deeper/last"})
        EXPECT_EQ(read(path), 0u) << path;
    delete SetIniFileStoreFactory(before);
}

}  // namespace
