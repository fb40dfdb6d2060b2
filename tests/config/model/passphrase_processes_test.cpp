// The passphrase state between real programs of one user: probe programs
// (passphrase_probe.cpp) started under the clients' names, beside each other
// or alone, on one configuration folder.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// The segment key of a holder's segment name for this user.
key_t SegmentKey(const std::string& name)
{
    // This is 32-bit FNV-1a over the name, a slash and the user id, with the multiplication
    // wrapping. It has to give the same key as the programs compute, or the tests would look at
    // the wrong segment. A hash of 0 becomes 1 because key 0 is IPC_PRIVATE, which never names a
    // shared segment.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name + "/" + std::to_string(getuid()))
        hash = (hash ^ c) * 16777619u;
    return key_t(hash == 0 ? 1 : hash);
}

// The lines of `ipcs -m` for one key.
std::vector<std::string> IpcsLines(key_t key)
{
    // ipcs prints the key first on its line as eight hex digits, so key 1 is looked for as
    // 0x00000001 at the very start. The cast keeps a negative key_t from being passed as a signed
    // value.
    char wanted[16];
    snprintf(wanted, sizeof wanted, "0x%08x", unsigned(key));
    std::vector<std::string> lines;
    std::istringstream all(twtest::RunProcess({"ipcs", "-m"}).output);
    for (std::string line; std::getline(all, line);)
        if (line.rfind(wanted, 0) == 0)
            lines.push_back(line);
    return lines;
}

// Takes the first match and reads up to the next blank or newline: "begin=0\n" gives "0". In a log
// with several state lines this is the earliest one, so later values need a search of their own.
std::string ValueOf(const std::string& output, const std::string& name)
{
    size_t at = output.find(name + "=");
    if (at == std::string::npos)
        return "<none>";
    at += name.size() + 1;
    return output.substr(at, output.find_first_of(" \n", at) - at);
}

class PassphraseProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("ipcs"))
            TW_SKIP_WITHOUT_PEER("ipcs (util-linux) is needed");
        ASSERT_EQ(mkdir(dir.File("run").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(dir.File("cfg").c_str(), 0700), 0);
        // Runtime directory and home point into the temporary folder, which keeps the probes away
        // from the user's own.
        env = {{"XDG_RUNTIME_DIR", dir.File("run")}, {"HOME", dir.path()}};
        // Both clients in one folder, and each alone in a folder of its own.
        for (const char* program : {"both/Portage", "both/Halyard", "portage/Portage", "halyard/Halyard"}) {
            std::string path = dir.File(program);
            // The result is ignored because "both" is made twice and the second call fails with
            // EEXIST; a directory that is really missing makes the copy below fail.
            mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
            ASSERT_EQ(twtest::RunProcess({"cp", TW_PASSPHRASE_PROBE, path}).exitCode, 0);
        }
    }

    // Runs a probe to its end. The path decides which client lies beside it, its last part the
    // name it runs under: "both/Halyard" starts as "Halyard". The configuration folder is the same
    // for all of them.
    twtest::ProcessResult Run(const std::string& program, const std::vector<std::string>& words)
    {
        std::vector<std::string> argv = {dir.File(program), ApplicationOf(program), dir.File("cfg")};
        argv.insert(argv.end(), words.begin(), words.end());
        return twtest::RunProcess(argv, std::string(), env);
    }

    // Started in the background, its output to `log`.
    pid_t Start(const std::string& program, const std::vector<std::string>& words, const std::string& log)
    {
        std::vector<std::string> argv = {dir.File(program), ApplicationOf(program), dir.File("cfg")};
        argv.insert(argv.end(), words.begin(), words.end());
        pid_t pid = twtest::SpawnProcess(argv, log, env);
        // Recorded at once, so that TearDown can stop the probe if an assertion ends the test
        // early.
        started.push_back(pid);
        return pid;
    }

    // Once it printed "ready" `readyCount` times.
    bool WaitReady(const std::string& log, size_t readyCount)
    {
        // Polls for about ten seconds. The count covers the whole log, so a program's second pause
        // is awaited with 2, not 1. The probe flushes after each word, so the results of the words
        // before "ready" are in the log by then.
        for (int i = 0; i < 1000; ++i) {
            std::string text = twtest::ReadFileContents(log);
            size_t count = 0;
            for (size_t at = text.find("ready\n"); at != std::string::npos; at = text.find("ready\n", at + 1))
                ++count;
            if (count >= readyCount)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Creates the empty file a probe waits for. The name is relative to the temporary folder,
    // while the probe's "ready:" word needs the full path.
    void Go(const std::string& name) { dir.Write(name, ""); }

    void TearDown() override
    {
        for (pid_t pid : started)
            twtest::StopProcessGroup(pid, 500);
    }

    static std::string ApplicationOf(const std::string& program) { return program.substr(program.rfind('/') + 1); }

    twtest::TempDir dir{"passphrase-processes"};
    std::map<std::string, std::string> env;
    std::vector<pid_t> started;
};

TEST_F(PassphraseProcesses, TheSecondProgramSeesTheFirstsPassphraseMarkAndEntry)
{
    const std::string log = dir.File("first.log");
    // The first program stays alive through two pauses. Up to go1 it holds the passphrase and the
    // entry; between go1 and go2 it has given the entry back but keeps the segment in being for
    // the third program.
    Start("portage/Portage",
          {"name", "set:tide", "begin", "ready:" + dir.File("go1"), "state", "is:tide", "end",
           "ready:" + dir.File("go2")},
          log);
    ASSERT_TRUE(WaitReady(log, 1)) << twtest::ReadFileContents(log);
    std::string segment = ValueOf(twtest::ReadFileContents(log), "segment");

    // One segment of the buffer's size, the user's alone.
    std::vector<std::string> lines = IpcsLines(SegmentKey(segment));
    ASSERT_EQ(lines.size(), 1u) << segment;
    std::istringstream fields(lines[0]);
    std::string key, id, owner, perms, bytes, attached;
    // The columns are read in the order ipcs prints them: key, id, owner, permissions, size,
    // attach count. The count is 1 because only the paused program is attached at this point.
    fields >> key >> id >> owner >> perms >> bytes >> attached;
    EXPECT_EQ(owner, getpwuid(getuid())->pw_name);
    EXPECT_EQ(perms, "600");
    // The size is written out here and again in the shmget calls of the last test, so a change to
    // the shared buffer has to be followed in each place.
    EXPECT_EQ(bytes, "2056");
    EXPECT_EQ(attached, "1");

    // The second sees the passphrase, and the entry the first holds: its
    // own try fails, and the start-up step gives up without prompting.
    twtest::ProcessResult second = Run("portage/Portage", {"name", "state", "is:tide", "begin", "flow"});
    EXPECT_EQ(ValueOf(second.output, "segment"), segment);
    EXPECT_NE(second.output.find("shared=1 resolved=1 unavailable=0 entry=1 format=1\n"), std::string::npos)
        << second.output;
    EXPECT_EQ(ValueOf(second.output, "is"), "1");
    EXPECT_EQ(ValueOf(second.output, "begin"), "0");
    // Compares everything from "flow=" to the end, which works because it is the last word given.
    EXPECT_EQ(second.output.substr(second.output.find("flow=")), "flow=0 code=e138004f\n");

    // The unavailable mark one sets, the other sees.
    EXPECT_EQ(ValueOf(Run("portage/Portage", {"unavailable"}).output, "unavailable"), "1");
    Go("go1");
    ASSERT_TRUE(WaitReady(log, 2)) << twtest::ReadFileContents(log);
    std::string first = twtest::ReadFileContents(log);
    // The first program prints its state only after go1, so this line already includes the mark
    // set by the other program.
    EXPECT_NE(first.find("shared=1 resolved=1 unavailable=1 entry=1 format=1\n"), std::string::npos) << first;
    EXPECT_EQ(ValueOf(first, "is"), "1");
    EXPECT_EQ(ValueOf(first, "end"), "1");

    // The entry given back, a later start is settled without asking.
    twtest::ProcessResult third = Run("portage/Portage", {"flow", "state"});
    // The mark is still set but the entry is free, and that is enough for the start-up step to
    // succeed without a prompt.
    EXPECT_NE(third.output.find("flow=1 code=00000000\nshared=1 resolved=1 unavailable=1 entry=0"),
              std::string::npos)
        << third.output;

    Go("go2");
    EXPECT_EQ(twtest::WaitForExit(started.back(), 10000), 0);
    // The probe has been waited for, so its process id may be reused and TearDown must not signal
    // it.
    started.clear();
    // The last to leave removes it.
    EXPECT_TRUE(IpcsLines(SegmentKey(segment)).empty());
}

// With both clients installed the two share one segment; installed alone,
// each has its own, named after its product.
TEST_F(PassphraseProcesses, ThePartnerInstalledSharesAloneEachHasItsOwn)
{
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        bool shared;
    };
    const Case cases[] = {
        {"both clients in one folder", "both/Portage", "both/Halyard", true},
        {"each client alone", "portage/Portage", "halyard/Halyard", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index, 0 or 1, goes into both file names. With shared names the second round
        // would find the first round's "ready" and go file and would not wait.
        const std::string log = dir.File(std::string("first-") + std::to_string(&c - cases) + ".log");
        const std::string go = dir.File(std::string("go-") + std::to_string(&c - cases));
        pid_t first = Start(c.first, {"name", "set:ebb", "ready:" + go}, log);
        // The first program has to be paused, not finished, while the second runs, since a segment
        // goes away with its last user.
        ASSERT_TRUE(WaitReady(log, 1)) << twtest::ReadFileContents(log);
        twtest::ProcessResult second = Run(c.second, {"name", "state", "is:ebb"});
        std::string firstName = ValueOf(twtest::ReadFileContents(log), "segment");
        std::string secondName = ValueOf(second.output, "segment");
        if (c.shared) {
            EXPECT_EQ(secondName, firstName);
            // {6} is Portage's product id and {3} Halyard's. A shared segment carries no product
            // id, and the names were just found equal, so one check covers both.
            EXPECT_EQ(firstName.find("{6}"), std::string::npos);
            EXPECT_NE(second.output.find("shared=1 resolved=1"), std::string::npos) << second.output;
            EXPECT_EQ(ValueOf(second.output, "is"), "1");
        } else {
            EXPECT_NE(firstName.find("{6}"), std::string::npos) << firstName;
            EXPECT_NE(secondName.find("{3}"), std::string::npos) << secondName;
            // "shared=1" with "resolved=0" means the second program did get a shared segment, but
            // its own, in which nobody has set a passphrase.
            EXPECT_NE(second.output.find("shared=1 resolved=0"), std::string::npos) << second.output;
            EXPECT_EQ(ValueOf(second.output, "is"), "0");
        }
        // Go wants a relative name, so the folder and the slash are cut off: "/tmp/x/go-0" with
        // the folder "/tmp/x" leaves "go-0".
        Go(go.substr(dir.path().size() + 1));
        EXPECT_EQ(twtest::WaitForExit(first, 10000), 0);
        started.clear();
    }
}

// A segment of the right name that others could reach is not used: the
// program works on its private buffer, and the segment stays as it was.
TEST_F(PassphraseProcesses, ASegmentNotTheUsersAloneIsNotUsed)
{
    struct Case {
        const char* name;
        bool otherUser;   // made by another user (needs root), else the user's open to others
    };
    const Case cases[] = {{"another user's segment", true}, {"the user's segment open to others", false}};
    std::string segment = ValueOf(Run("portage/Portage", {"name"}).output, "segment");
    key_t key = SegmentKey(segment);
    // The run that gave the name has ended and must have left no segment, or the exclusive
    // creation below would fail.
    ASSERT_TRUE(IpcsLines(key).empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && getuid() != 0) {
            std::cout << "[  SKIPPED ] " << c.name << ": making another user's segment needs root\n";
            continue;
        }
        int id = -1;
        if (c.otherUser) {
            pid_t child = fork();
            if (child == 0) {
                // "nobody"
                if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
                    _exit(1);
                // _exit keeps the child from running the test program's exit handlers or flushing
                // its copied output buffers. Code 1 means the switch of user failed, 2 that the
                // segment could not be made.
                _exit(shmget(key, 2056, IPC_CREAT | IPC_EXCL | 0600) >= 0 ? 0 : 2);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // Size 0 and no flags look up the segment the child made without creating one.
            id = shmget(key, 0, 0);
        } else {
            // Key, size and owner are all as a program expects; only the mode 0644, which lets
            // others read it, differs from 0600.
            id = shmget(key, 2056, IPC_CREAT | IPC_EXCL | 0644);
        }
        ASSERT_GE(id, 0);

        const std::string log = dir.File(std::string("private-") + std::to_string(&c - cases) + ".log");
        const std::string go = std::string("go-private-") + std::to_string(&c - cases);
        pid_t first = Start("portage/Portage", {"set:neap", "state", "is:neap", "ready:" + dir.File(go)}, log);
        ASSERT_TRUE(WaitReady(log, 1)) << twtest::ReadFileContents(log);
        std::string own = twtest::ReadFileContents(log);
        EXPECT_NE(own.find("set=1\nshared=0 resolved=1 unavailable=0 entry=0 format=1\nis=1\n"), std::string::npos)
            << own;
        // Nothing reaches a second program either.
        twtest::ProcessResult second = Run("portage/Portage", {"state", "is:neap"});
        // The first program is still running and holds its passphrase, but in a private buffer, so
        // the second finds none.
        EXPECT_NE(second.output.find("shared=0 resolved=0"), std::string::npos) << second.output;
        Go(go);
        EXPECT_EQ(twtest::WaitForExit(first, 10000), 0);
        started.clear();

        struct shmid_ds state;
        ASSERT_EQ(shmctl(id, IPC_STAT, &state), 0);
        EXPECT_EQ(state.shm_nattch, 0u);
        // shm_lpid is the process that last attached or detached, so 0 rules out even a brief
        // attach that the count of 0 would no longer show.
        EXPECT_EQ(state.shm_lpid, 0) << "nobody attached to it";
        // A System V segment outlives the processes that made it, so it is removed here; the next
        // case needs the same key to be free.
        shmctl(id, IPC_RMID, nullptr);
    }
}

}  // namespace
