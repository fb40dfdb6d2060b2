/*
 * Compares the platform helpers with what the system calls, the environment and the password
 * database say directly. Folder overrides and HOME are process-wide state, so tests that set an
 * override clear it again by passing an empty string, and HOME changes go through ScopedEnv.
 * Enabling core dumps alters the working folder and the resource limits, so those checks run in
 * child processes that report the failing step through their exit code.
 */
#include "foundation/base/platform_utils.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/files/directory.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_message.h"
#include "foundation/files/vfile.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/peer.h"
#include "support/scoped_env.h"

using twtest::TempDir;

namespace {

// $HOME when it is an absolute path, as the shell and the desktop take it;
// else the password database's entry.
TEST(PlatformUtils, HomeFolderIsHomeElseThePasswordDatabase)
{
    struct passwd* me = getpwuid(getuid());
    ASSERT_NE(nullptr, me);
    struct HomeCase {
        const char* name;
        const char* home;  // null: unset
        std::string expected;
    };
    // The expected text is a std::string, so pw_dir is copied while the table is built; later
    // password lookups may reuse the storage behind me.
    const HomeCase cases[] = {
        {"set", "/somewhere/else", "/somewhere/else"},
        {"unset", nullptr, me->pw_dir},
        {"empty", "", me->pw_dir},
        {"relative", "somewhere", me->pw_dir},
    };
    twtest::ScopedEnv home("HOME", nullptr);
    for (const HomeCase& c : cases) {
        home.Set(c.home);
        VString found;
        ASSERT_TRUE(GetHomeFolder(found)) << c.name;
        EXPECT_EQ(VString(c.expected.c_str()), found) << c.name;
    }

    // A lookup by name answers from that user's entry although HOME still holds the last case's
    // value, and a failed lookup leaves the output alone.
    VString other("unchanged");
    struct passwd* nobody = getpwnam("nobody");
    if (nobody) {
        ASSERT_TRUE(GetHomeFolderOf("nobody", other));
        EXPECT_EQ(VString(nobody->pw_dir), other);
    }
    other = "unchanged";
    EXPECT_FALSE(GetHomeFolderOf("no-such-user-here", other));
    EXPECT_EQ(VString("unchanged"), other);

    VString user = GetCurrentUserName();
    EXPECT_EQ(VString(me->pw_name), user);
    EXPECT_TRUE(user.IsSecure());
}

// The default folder of the user's files follows $HOME, as the toolkit and
// the shell do; the password entry only stands in when HOME is unset or not
// a full path, and a folder set by the program wins over both.
TEST(PlatformUtils, UserDataFolderFollowsHome)
{
    struct passwd* me = getpwuid(getuid());
    ASSERT_NE(nullptr, me);
    TempDir dir("platform");
    struct Case {
        const char* name;
        const char* home;
        const char* set;
        std::string expected;
    } cases[] = {
        {"home", dir.path().c_str(), "", dir.path()},
        {"unset", nullptr, "", me->pw_dir},
        {"relative", "relative/home", "", me->pw_dir},
        {"set_by_program", dir.path().c_str(), "/srv/data", "/srv/data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::ScopedEnv home("HOME", c.home);
        SetUserDataFolder(VString(c.set));
        VString data;
        EXPECT_TRUE(GetUserDataFolder(data));
        // The override is cleared before the result is compared, and the check above is an EXPECT,
        // so a failure does not carry this folder into later cases.
        SetUserDataFolder(VString());
        EXPECT_EQ(std::string(data.GetString()), c.expected);
    }
}

TEST(PlatformUtils, FolderSettings)
{
    TempDir dir("platform");
    VString config;
    SetUserConfigFolder(VString(dir.path().c_str()));
    ASSERT_TRUE(GetUserConfigFolder(config));
    EXPECT_EQ(VString(dir.path().c_str()), config);
    // With the override gone the folder is .tarnwick below the home folder, whereas an override is
    // returned as it stands, with nothing appended.
    SetUserConfigFolder(VString());
    VString home;
    ASSERT_TRUE(GetHomeFolder(home));
    ASSERT_TRUE(GetUserConfigFolder(config));
    EXPECT_EQ(CombinePath(home, VString(".tarnwick")), config);

    VString data;
    // This holds only while no application data folder is set, and the core folder is then the
    // working folder; once one is set, cores go to its Cores subfolder.
    EXPECT_FALSE(GetApplicationDataFolder(data));
    VString cores;
    GetCoreDumpFolder(cores);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(VString(cwd), cores);
    SetApplicationDataFolder(VString(dir.File("Portage").c_str()));
    GetCoreDumpFolder(cores);
    EXPECT_EQ(VString(dir.File("Portage/Cores").c_str()), cores);
    SetApplicationDataFolder(VString());

    SetMessagesFolder(VString(dir.File("Messages").c_str()));
    EXPECT_EQ(VString(dir.File("Messages").c_str()), GetMessagesFolder());
    SetMessagesFolder(VString());

    VString etc;
    EXPECT_TRUE(GetSystemConfigFolder(etc));
    EXPECT_EQ(VString("/etc"), etc);
}

TEST(PlatformUtils, SshPaths)
{
    // Only looks at the home folder; creates nothing there.
    VString home;
    ASSERT_TRUE(GetHomeFolder(home));
    VString ssh = CombinePath(home, VString(".ssh"));
    // The .ssh folder is used only if it exists; otherwise the key paths are built on the home
    // folder itself.
    VString expected = VPathStatus(ssh.GetString()).Exists() ? ssh : home;
    EXPECT_EQ(expected, GetSshFolder());
    EXPECT_EQ(CombinePath(expected, VString("identity.pub")), GetSshIdentityFilePath(true));
    EXPECT_EQ(CombinePath(expected, VString("identity.pub")), GetSshIdentityFilePath(true, ""));
    EXPECT_EQ(CombinePath(expected, VString("id_ed25519")), GetSshIdentityFilePath(false, "id_ed25519"));
}

TEST(PlatformUtils, HostNames)
{
    char expected[256] = {};
    // gethostname need not terminate a name it cuts short; the zeroed array and the limit of 255
    // keep the last byte zero.
    gethostname(expected, 255);
    struct utsname names;
    uname(&names);
    VString name;
    ASSERT_TRUE(GetHostName(kHostNameSystem, name));
    EXPECT_EQ(VString(expected), name);
    ASSERT_TRUE(GetHostName(kHostNameNode, name));
    EXPECT_EQ(VString(names.nodename), name);
    name = "kept";
    // A kind outside the known ones fails and leaves the output as it was.
    EXPECT_FALSE(GetHostName(3, name));
    EXPECT_EQ(VString("kept"), name);
    EXPECT_EQ(VString(expected), GetHostName());
}

TEST(PlatformUtils, PrivatePermissionsAndErrno)
{
    VFilePermissions permissions;
    VString login("x");
    EXPECT_TRUE(InitPrivatePermissions(permissions, login));
    EXPECT_EQ(0700, permissions.GetMode());
    EXPECT_EQ(getuid(), permissions.GetOwner());
    EXPECT_EQ(getgid(), permissions.GetGroup());
    // getlogin can return null, for example in a process without a login terminal, and the
    // expected text is then empty.
    const char* expected = getlogin();
    EXPECT_EQ(VString(expected ? expected : ""), login);

    // This code has its top bit set, so it must come back as an unsigned 32-bit value without a
    // sign change.
    SetErrno(0xE10C000Bu);
    EXPECT_EQ(0xE10C000Bu, GetErrno());
    SetErrno(ENOENT);
    EXPECT_EQ((uint32_t)ENOENT, GetErrno());
    EXPECT_FALSE(IsReservedDeviceName("CON"));
}

TEST(PlatformUtils, IsEqualGuidComparesEveryField)
{
    // Each unequal case changes one field by one. The first and last bytes of the array are both
    // covered, so a comparison that stops early is caught, and swapping the arguments checks
    // symmetry.
    const GUID base = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct {
        const char* name;
        GUID other;
        bool equal;
    } cases[] = {
        {"same", base, true},
        {"Data1", {0x12345679, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}}, false},
        {"Data2", {0x12345678, 0x9ABD, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}}, false},
        {"Data3", {0x12345678, 0x9ABC, 0xDEF1, {1, 2, 3, 4, 5, 6, 7, 8}}, false},
        {"first byte", {0x12345678, 0x9ABC, 0xDEF0, {0, 2, 3, 4, 5, 6, 7, 8}}, false},
        {"last byte", {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 9}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.equal, IsEqualGuid(base, c.other)) << c.name;
        EXPECT_EQ(c.equal, IsEqualGuid(c.other, base)) << c.name;
    }
}

struct ExpandCase {
    const char* text;
    const char* expanded;
};

TEST(PlatformUtils, ExpandEnvironmentVariables)
{
    setenv("TW_EXPAND_A", "alpha", 1);
    setenv("TW_EXPAND_EMPTY", "", 1);
    unsetenv("TW_EXPAND_UNSET");
    // A set but empty variable vanishes, while an unset one keeps its text and percent signs. The
    // closing percent of an unset name may open the next one: in %TW_EXPAND_UNSET%TW_EXPAND_A% the
    // second percent starts TW_EXPAND_A, which gives %TW_EXPAND_UNSETalpha.
    const ExpandCase cases[] = {
        {"x%TW_EXPAND_A%y", "xalphay"},
        {"%TW_EXPAND_A%%TW_EXPAND_A%", "alphaalpha"},
        {"a%TW_EXPAND_UNSET%b", "a%TW_EXPAND_UNSET%b"},
        {"100%% sure", "100%% sure"},
        {"%TW_EXPAND_UNSET%TW_EXPAND_A%", "%TW_EXPAND_UNSETalpha"},
        {"[%TW_EXPAND_EMPTY%]", "[]"},
        {"trailing %", "trailing %"},
        {"", ""},
    };
    for (const ExpandCase& c : cases)
        EXPECT_EQ(VString(c.expanded), ExpandEnvironmentVariables(VString(c.text))) << c.text;

    VString value("kept");
    EXPECT_FALSE(GetEnvironmentVariable("TW_EXPAND_UNSET", value));
    EXPECT_EQ(VString("kept"), value);
    EXPECT_TRUE(GetEnvironmentVariable("TW_EXPAND_EMPTY", value));
    EXPECT_TRUE(value.IsEmpty());
}

// EnableCoreDumps changes the working folder and the limits of the whole
// process, so each case runs in a child.
void EnableInResolvedFolder(const std::string& base)
{
    // getcwd returns a path without symbolic links, so base must be free of them for the
    // comparison below to hold.
    std::string expected = base + "/app/Cores";
            if (chdir(base.c_str()) != 0)
                _exit(10);
            // Starting from a nonzero code shows that success resets it to 0.
            VReportMessageParams errors(1234);
            if (!EnableCoreDumps(VString("app/Cores"), errors))
                _exit(11);
            if (errors.GetCode() != 0)
                _exit(12);
            char cwd[4096];
            if (!getcwd(cwd, sizeof cwd) || expected != cwd)
                _exit(13);
            struct rlimit limit;
            getrlimit(RLIMIT_CORE, &limit);
            // The soft limit can reach infinity only if the hard limit is already there or the
            // process is privileged.
            if (limit.rlim_cur != RLIM_INFINITY)
                _exit(14);
            for (const std::string& made : {base + "/app", expected}) {
                struct stat info;
                if (stat(made.c_str(), &info) != 0 || (info.st_mode & 0777) != 0700)
                    _exit(16);   // cores hold the process's secrets
            }
            VDirectoryReader reader;   // the access check left nothing behind
            VString name;
            reader.Open(".");
            while (reader.Next(name))
                if (name != "." && name != "..")
                    _exit(15);
            _exit(0);
}

// googletest runs suites whose names end in DeathTest ahead of the others, so that fewer threads
// exist when the child is made.
TEST(PlatformUtilsDeathTest, EnableCoreDumpsMovesIntoAResolvedFolder)
{
    TempDir dir("cores");
    EXPECT_EXIT(EnableInResolvedFolder(dir.path()), ::testing::ExitedWithCode(0), "");
}

void EnableUnderZeroHardLimit(const std::string& folder)
{
            struct rlimit zero = {0, 0};
            // The group is changed before the user, because setuid gives up the privilege that
            // setgid needs.
            setrlimit(RLIMIT_CORE, &zero);
            // Unprivileged, the hard limit cannot be raised again.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(10);
            VReportMessageParams errors;
            if (EnableCoreDumps(VString(folder.c_str()), errors))
                _exit(11);
            if (errors.GetCode() != 0xE104008Au)
                _exit(12);
            const VArray<VString>& args = errors.GetArguments();
            if (args.GetCount() != 2u || args[0] != "0K" || args[1] != "0K")
                _exit(13);
            // stderr is unbuffered, so the text reaches the parent's pattern match although _exit
            // flushes nothing.
            fprintf(stderr, "%s", errors.GetText());
            _exit(0);
}

TEST(PlatformUtilsDeathTest, EnableCoreDumpsReportsTheHardLimit)
{
    // Switching users needs root; otherwise the child would exit with 10 and fail the test.
    if (getuid() != 0)
        TW_SKIP_WITHOUT_PEER("needs root to switch to an unprivileged user");
    TempDir dir("cores");
    EXPECT_EXIT(EnableUnderZeroHardLimit(dir.path()), ::testing::ExitedWithCode(0),
                "The existing hard limit was 0K");
}

}  // namespace
