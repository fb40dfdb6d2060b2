// The FTP connection against a server scripted inside the test, for what
// vsftpd does not do: the captured ProFTPD replies (FEAT with UTF8 and MLST,
// MLSD, MLST of a link), a greeting that names its zone, post-login
// commands and the file-creation mask, attribute and size requests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../config/model/config_folder.h"
#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "ftp_connection_fixture.h"
#include "support/at_scope_end.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_ftp_tls.h"

using twtest::FtpSession;
using twtest::ScriptedFtpServer;

namespace {

// Splits at CR LF. A last line without one is taken up to the end of the text, and a closing CR LF
// adds no empty line: both `a\r\nb` and `a\r\nb\r\n` give a and b.
std::vector<std::string> ReplyLinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Writes a number the way the configuration files hold it after `D:`, as eight hexadecimal digits:
// 21 becomes 00000015.
std::string Hex8(int value)
{
    char text[16];
    snprintf(text, sizeof text, "%08x", unsigned(value));
    return text;
}

std::string Joined(const std::string& lines)
{
    // Fixture arrays come joined with CR LF; a listing ends with one too.
    return lines.empty() ? lines : lines + "\r\n";
}

// The captured ProFTPD, answering from its fixture; `extra` answers first
// and returns true when it did.
ScriptedFtpServer::Handler Proftpd(std::map<std::string, std::string>& r,
                                   std::function<bool(FtpSession&, const std::string&)> extra = nullptr)
{
    // The replies are held by reference, so the map has to outlive the server; `extra` is copied
    // into the handler. Because `extra` runs first, a test can replace a single answer and leave
    // the rest of the dialogue to the fixture.
    return [&r, extra](FtpSession& s, const std::string& line) {
        if (extra && extra(s, line))
            return;
        // A command without a blank is its own verb, as find() then gives npos. LIST replies are
        // looked up by command and option: in `LIST -la sub` the search from index 5 stops at the
        // blank at 8, which leaves the key `LIST -la`.
        std::string verb = line.substr(0, line.find(' '));
        if (verb == "USER")
            s.Reply("331 Password required for user");
        else if (verb == "PASS")
            s.Reply(line == "PASS secret" ? "230 User logged in" : "530 Login incorrect.");
        else if (line == "SYST")
            s.Reply(r["syst"]);
        else if (line == "FEAT")
            s.Reply(r["feat"]);
        else if (line == "OPTS UTF8 ON")
            s.Reply(r["opts_utf8"]);
        else if (line == "PWD")
            s.Reply("257 \"" + r["pwd"] + "\" is the current directory");
        else if (verb == "TYPE" || verb == "NOOP" || verb == "SITE")
            s.Reply("200 OK");
        else if (line == "PASV")
            s.ReplyPassive();
        else if (line == "MLSD")
            s.SendOverData(Joined(r["MLSD"]));
        else if (verb == "LIST")
            s.SendOverData(Joined(r[line.substr(0, line.find(' ', 5))]));
        else if (line == "SIZE big.bin")
            s.Reply(r["SIZE big.bin"]);
        else if (line == "MLST plain.txt")
            s.Reply(r["MLST plain.txt"]);
        else if (line == "QUIT")
            s.Reply("221 Goodbye.");
        else
            s.Reply("500 " + verb + " not understood");
    };
}

// Joins the session handling of ConnectionFixture with the captured replies. A test usually builds
// a ScriptedFtpServer from Proftpd(fixture_), calls Connect(), drives connection_ and then
// compares the commands the server received with what the sink recorded.
class FtpConnectionScripted : public ftptest::ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        fixture_ = twtest::LoadFtpFixture("proftpd-1.3.8");
        // A missing fixture would otherwise show up as empty replies and confusing failures in the
        // tests.
        ASSERT_FALSE(fixture_.empty());
    }

    // A session of `server` for "user" with "secret"; `edit` changes its
    // configuration first.
    void OpenSession(ScriptedFtpServer& server, const std::function<void(SessionConfig&)>& edit = nullptr,
                     const char* user = "user")
    {
        // A server that already listens is used again, so a test can close its connection and
        // connect to the same one with another configuration.
        if (server.port() == 0) {
            ASSERT_TRUE(server.Start());
        }
        // An empty user comes with an empty password, and AddSession() then sets none.
        AddSession("127.0.0.1", server.port(), user, *user ? "secret" : "", edit);
    }
    uint32_t Connect(ScriptedFtpServer& server, const std::function<void(SessionConfig&)>& edit = nullptr,
                     const char* user = "user")
    {
        // A failed assertion in OpenSession() does not stop this function. OpenConnection() then
        // returns 1 if there is no session, so the caller's check of the status still fails.
        OpenSession(server, edit, user);
        return OpenConnection();
    }
    // The names of a complete listing, in order.
    std::vector<std::string> List(uint32_t flags = 0)
    {
        std::vector<std::string> names;
        // A listing that could not be started gives no names, which looks the same as an empty
        // folder; tests print the log for that reason.
        if (Await("read-directory", connection_->ReadDirectory(flags, nullptr)) != 0)
            return names;
        // Progress calls come with 0 too: read until the listing says it
        // has ended.
        twtest::PumpUntil(
            [&] {
                FileAttributes* entry = nullptr;
                uint32_t status;
                // Takes what has arrived so far. Pending means that more may come, so the loop is
                // pumped again; another status ends the listing. A failure ends it too, and the
                // names read up to then are still returned.
                while ((status = connection_->GetNextEntry(&entry)) == kStatusSuccess) {
                    names.push_back(entry->GetName());
                    // Kept by name so that a test can check an entry's attributes after the
                    // listing. A later listing replaces the entry of the same name.
                    listed_[entry->GetName()] = VUnknownPointer<FileAttributes>(entry);
                }
                return status != kStatusPending;
            },
            15000);
        return names;
    }
    // Commands the server received from `first` on.
    std::vector<std::string> CommandsFrom(const ScriptedFtpServer& server, const std::string& first) const
    {
        std::vector<std::string> all = server.commands(), tail;
        bool on = false;
        for (const std::string& c : all) {
            // Stays true from the first match on, so later repeats of the command are part of the
            // result. If the command was not received the result is empty.
            on = on || c == first;
            if (on)
                tail.push_back(c);
        }
        return tail;
    }

    std::map<std::string, std::string> fixture_;
    // Not cleared by List(), so an entry of an earlier listing remains until one of the same name
    // replaces it.
    std::map<std::string, VUnknownPointer<FileAttributes>> listed_;
};

// Runs the steps after the password against one exact list of commands, so a missing, extra or
// misplaced command fails the test.
TEST_F(FtpConnectionScripted, PostLoginStepsRunInOrderWithUtf8AndTheCreationMask)
{
    ScriptedFtpServer server(Proftpd(fixture_));
    ASSERT_EQ(Connect(server,
                      [](SessionConfig& c) {
                          // Two commands are used so that their order among themselves is checked
                          // as well.
                          VStringArray commands;
                          commands.Add(VString("SITE IDLE 60"));
                          commands.Add(VString("NOOP"));
                          c.m_postLoginCommands.SetValue(commands);
                          c.m_fileCreationMask = "022";
                      }),
              0u)
        << Log();
    // The session's own commands come directly after the login, before the client asks about the
    // system and the features. The mask is sent last, as SITE umask.
    std::vector<std::string> expected = {"USER user", "PASS secret", "SITE IDLE 60", "NOOP", "SYST",
                                         "FEAT",      "OPTS UTF8 ON", "SITE umask 022"};
    EXPECT_EQ(CommandsFrom(server, "USER user"), expected) << Log();
    EXPECT_TRUE(Logged("Remote operating system type is UNIX.")) << Log();
    // The log shows the command with its argument masked, although the server received the real
    // one.
    EXPECT_TRUE(Logged("PASS ********")) << Log();
    // These are looked for among the recorded status calls in whatever order they came; the order
    // of the steps is checked by the command list above.
    for (uint32_t code : {0x613D004Cu, 0x613D0047u, 0x613D0048u, 0x613D0049u, 0x613D004Eu})
        EXPECT_TRUE(StatusShown(code)) << std::hex << code;
    EXPECT_TRUE(connection_->IsConnected());
}

// The counterpart of the test above: with no commands and no mask configured, the list ends at
// OPTS UTF8 ON.
TEST_F(FtpConnectionScripted, EmptyCreationMaskSendsNoSite)
{
    ScriptedFtpServer server(Proftpd(fixture_));
    ASSERT_EQ(Connect(server), 0u) << Log();
    EXPECT_EQ(CommandsFrom(server, "USER user"),
              (std::vector<std::string>{"USER user", "PASS secret", "SYST", "FEAT", "OPTS UTF8 ON"}));
}

// Connects once per greeting and looks at the zone lines in the log and at the session's zone
// name. A zone set in the session has to win without a zone line being logged.
TEST_F(FtpConnectionScripted, GreetingZoneChoosesTheServerZoneUnlessTheSessionHasOne)
{
    struct Case {
        const char* name;
        std::string greeting;
        const char* sessionZone;
        const char* line;   // the one zone line expected, or none
    };
    // The same EST greeting is used with and without a session zone, so the difference between
    // `est` and `own_zone` comes from the configuration. The `stock` greeting has no time in it to
    // work from.
    const Case cases[] = {
        {"est", "220 ProFTPD Server (Mon Jan 01 12:00:00 EST 2001) ready.", "", "Time zone of server determined to be "},
        {"stock", "220 (vsFTPd 3.0.3)", "", "Time zone of server could not be determined."},
        {"own_zone", "220 ProFTPD Server (Mon Jan 01 12:00:00 EST 2001) ready.", "Europe/Paris", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer::Options options;
        options.greeting = c.greeting;
        ScriptedFtpServer server(Proftpd(fixture_), options);
        // sink_ is shared by the cases, so lines of the case before would be counted again.
        sink_.logLines.clear();
        ASSERT_EQ(Connect(server, [&](SessionConfig& config) { config.m_timeZone = c.sessionZone; }), 0u) << Log();
        std::string zoneLines;
        // The 22 characters compared end in `de` for "determined" and in `co` for "could", which
        // covers both outcomes. Joining the matches makes an unexpected zone line visible in the
        // `own_zone` case.
        for (const std::string& line : sink_.logLines)
            if (line.compare(0, 22, "Time zone of server de") == 0 || line.compare(0, 22, "Time zone of server co") == 0)
                zoneLines += line + "\n";
        if (c.line == nullptr) {
            EXPECT_EQ(zoneLines, "");
            EXPECT_STREQ(session_->GetTimeZoneName().GetString(), c.sessionZone);
        } else {
            // Compared as a prefix because the name of the chosen zone follows it, and that
            // depends on the zone database.
            EXPECT_EQ(zoneLines.compare(0, strlen(c.line), c.line), 0) << zoneLines;
        }
        if (std::string(c.name) == "est") {
            // The first zone in the database's order whose standard name is Eastern.
            EXPECT_FALSE(session_->GetTimeZoneName().IsEmpty());
        }
        // Has to happen before the next case adds its session and before this case's server is
        // destroyed.
        CloseConnection();
    }
}

// Lists the same folder three times: with a link that MLST resolves, with an MLST that fails, and
// with resolution turned off. The order of the names and the link's attributes tell the three
// apart.
TEST_F(FtpConnectionScripted, LinksOfAListingAreResolvedThroughMlst)
{
    // The handler holds this by reference, so changing it later alters the answers of the running
    // server.
    bool mlstFails = false;
    auto handler = Proftpd(fixture_, [&](FtpSession& s, const std::string& line) {
        if (line != "MLST link")
            return false;
        if (mlstFails)
            s.Reply("550 link: No such file or directory");
        else
            s.Reply("250-Start of list for link\n"
                    " modify=20261218224512;perm=adfrw;size=6;type=file;UNIX.mode=0644; /srv/tree/plain.txt\n"
                    "250 End of list");
        return true;
    });
    ScriptedFtpServer server(handler);
    unsigned int resolve = 1;
    ASSERT_EQ(Connect(server, [&](SessionConfig& c) { c.m_resolveLinks = resolve; }), 0u) << Log();

    // In listed order without resolution; the link last with it, as listed
    // or as resolved.
    std::vector<std::string> listed;
    for (const std::string& line : ReplyLinesOf(fixture_["MLSD"])) {
        // The facts of an MLSD line are joined by semicolons without blanks, so the first `; `
        // ends them and the name starts two characters on. In `type=file;size=1; good` that leaves
        // `good`.
        std::string name = line.substr(line.find("; ") + 2);
        // The folder's own entry and its parent are expected to be missing from the client's
        // listing.
        if (name != "." && name != "..")
            listed.push_back(name);
    }
    std::vector<std::string> linkLast = listed;
    // The fixture has to contain an entry named `link`, because erase() needs a valid position.
    linkLast.erase(std::find(linkLast.begin(), linkLast.end(), "link"));
    linkLast.push_back("link");

    EXPECT_EQ(List(), linkLast) << Log();
    ASSERT_TRUE(listed_["link"]);
    EXPECT_FALSE(listed_["link"]->IsLink()) << "the target's attributes replace the link";
    // The 6 comes from the MLST reply above. The listing itself gives 9 for the link, which is
    // what the failing case below expects.
    EXPECT_EQ(listed_["link"]->GetSize(), 6u);
    EXPECT_TRUE(server.Received("MLST link"));

    mlstFails = true;
    // Drops the entries already read so that the next List() asks the server again and meets the
    // failing MLST.
    connection_->ClearListing();
    EXPECT_EQ(List(), linkLast) << Log();
    ASSERT_TRUE(listed_["link"]);
    EXPECT_TRUE(listed_["link"]->IsLink()) << "a failed MLST leaves the link as listed";
    EXPECT_EQ(listed_["link"]->GetSize(), 9u);

    // Whether links are resolved is part of the session's configuration, so a new session is
    // needed to change it. The server is still running and is used again.
    CloseConnection();
    resolve = 0;
    ASSERT_EQ(Connect(server, [&](SessionConfig& c) { c.m_resolveLinks = resolve; }), 0u) << Log();
    EXPECT_EQ(List(), listed) << Log();
}

// Takes a name through both directions: the listing has to hand it out as UTF-8, and opening the
// file has to send the same bytes back in RETR.
TEST_F(FtpConnectionScripted, Utf8NamesRoundTripOnceTheServerAcceptsTheOption)
{
    std::string retrieved;
    auto handler = Proftpd(fixture_, [&](FtpSession& s, const std::string& line) {
        if (line.compare(0, 5, "RETR ") != 0)
            return false;
        // Skips the five characters of `RETR ` and keeps the name as raw bytes.
        retrieved = line.substr(5);
        s.SendOverData("hi");
        return true;
    });
    ScriptedFtpServer server(handler);
    ASSERT_EQ(Connect(server), 0u) << Log();
    std::vector<std::string> names = List();
    // Holds a two-byte character (C3 A9) and two three-byte ones, so a conversion through a
    // single-byte character set could not keep it intact.
    const std::string unicode = "unicode \xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt";
    ASSERT_NE(std::find(names.begin(), names.end(), unicode), names.end()) << Log();
    ASSERT_EQ(Await("open", connection_->OpenFile(unicode.c_str(), kOpenRead, 0, 0, nullptr, 0)), 0u) << Log();
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(4096));
    // The contents do not matter here; the reads run until the status is no longer 0 so that the
    // file can be closed after a finished transfer.
    while (Await("read", connection_->ReadFile(buffer)) == 0) {
    }
    EXPECT_EQ(Await("close", connection_->CloseFile()), 0u) << Log();
    EXPECT_EQ(retrieved, unicode);
}

TEST_F(FtpConnectionScripted, AttributesSizeAndPermissionRequests)
{
    // Lets the test turn the LIST answer into an empty one near its end. The handler checks it
    // before the answer for plain.txt, which would otherwise hide it.
    bool onlyTotal = false;
    auto handler = Proftpd(fixture_, [&](FtpSession& s, const std::string& line) {
        if (line.compare(0, 5, "LIST ") == 0 && onlyTotal) {
            s.SendOverData("total 0\r\n");
            return true;
        }
        // Replaces the captured size with a known value, 5000, for the check below.
        if (line == "SIZE big.bin") {
            s.Reply("213 5000");
            return true;
        }
        // Either form of the request is accepted, as the test is about the attributes and not
        // about the options of LIST.
        if (line == "LIST -la plain.txt" || line == "LIST plain.txt") {
            s.SendOverData("-rw-r--r--   1 peer     peer            6 Dec 18 22:45 plain.txt\r\n");
            return true;
        }
        return false;
    });
    ScriptedFtpServer server(handler);
    ASSERT_EQ(Connect(server), 0u) << Log();

    // With MLST.
    ASSERT_EQ(Await("attributes", connection_->GetAttributes("plain.txt", nullptr, 0)), 0u) << Log();
    ASSERT_TRUE(sink_.attributes);
    EXPECT_EQ(sink_.attributes->GetSize(), 6u);
    EXPECT_FALSE(sink_.attributes->IsDirectory());
    // Nothing in the script answers MLST for this name, so the server replies with a 500 and the
    // request has to fail.
    EXPECT_NE(Await("attributes", connection_->GetAttributes("missing.txt", nullptr, 0)), 0u) << Log();
    // The status is compared directly, without Await(): this flag has to be refused by the call
    // itself.
    EXPECT_EQ(connection_->GetAttributes("plain.txt", nullptr, 0x10000000), 0xE10C000Du);

    ASSERT_EQ(Await("size", connection_->GetFileSize("big.bin", nullptr, 0)), 0u) << Log();
    EXPECT_EQ(sink_.size, 5000u);
    // A server may report another size in text mode, so the binary type has to be set for the
    // count of bytes to be right.
    EXPECT_TRUE(server.Received("TYPE I"));

    // With neither of the two optional arguments there is nothing to change, and the call says so
    // at once.
    EXPECT_EQ(connection_->SetAttributes("a b", nullptr, nullptr), 0xE0000001u);
    ASSERT_EQ(Await("set-attributes", connection_->SetAttributes("a b", nullptr, "755")), 0u) << Log();
    // The name contains a blank and still goes out unquoted, as the last part of the line.
    EXPECT_TRUE(server.Received("SITE chmod 755 a b"));
    // The mode is a number here and has to be written in octal: 0644 is 420 in decimal but must be
    // sent as 644.
    ASSERT_EQ(Await("permissions", connection_->SetPermissions("a b", 0644)), 0u) << Log();
    EXPECT_TRUE(server.Received("SITE chmod 644 a b"));
    // A line break ends an FTP command, so the first of these would become two commands, the
    // second being a DELE. Both are tried as the name and as the mode, and the calls have to
    // refuse them without waiting for the server.
    for (const char* bad : {"x\r\nDELE y", "x\ny"}) {
        EXPECT_EQ(connection_->SetAttributes(bad, nullptr, "755"), kEngineInvalidArgument);
        EXPECT_EQ(connection_->SetAttributes("a", nullptr, bad), kEngineInvalidArgument);
        EXPECT_EQ(connection_->GetAttributes(bad, nullptr, 0), kEngineInvalidArgument);
        EXPECT_EQ(connection_->GetFileSize(bad, nullptr, 0), kEngineInvalidArgument);
    }

    // Without MLST: LIST of the path.
    CloseConnection();
    // Disabling MLSx makes the client fall back to LIST although the server's FEAT reply still
    // offers MLST.
    ASSERT_EQ(Connect(server, [](SessionConfig& c) { c.m_disableMlsx = true; }), 0u) << Log();
    ASSERT_EQ(Await("attributes", connection_->GetAttributes("plain.txt", nullptr, 0)), 0u) << Log();
    ASSERT_TRUE(sink_.attributes);
    EXPECT_EQ(sink_.attributes->GetSize(), 6u);
    onlyTotal = true;
    // The listing now holds a total line and no entry, so there are no attributes to return and
    // the request has to fail.
    EXPECT_EQ(Await("attributes", connection_->GetAttributes("plain.txt", nullptr, 0)), 2u) << Log();
    // Shows that the failed lookup left the connection logged in and ready for the next command.
    EXPECT_EQ(Await("keep-alive", connection_->SendKeepAlive()), 0u) << Log();
}

TEST_F(FtpConnectionScripted, IdleTransferIsAbortedWithTheTimeOut)
{
    // Set before the connect, so that the limit of one second holds for the session from its
    // start.
    scope_.Global().SetNumber("Connection Idle Timeout", 1);
    auto handler = Proftpd(fixture_, [&](FtpSession& s, const std::string& line) {
        if (line != "RETR stalled")
            return false;
        // The data connection opens and then nothing comes.
        s.Reply("150 Opening data connection");
        // Opened without TLS. The handler returns with the transfer unfinished, so the client
        // waits for data that does not come.
        s.OpenData(false);
        return true;
    });
    ScriptedFtpServer server(handler);
    ASSERT_EQ(Connect(server), 0u) << Log();
    ASSERT_EQ(Await("open", connection_->OpenFile("stalled", kOpenRead, 0, 0, nullptr, 0)), 0u) << Log();
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(4096));
    // The wait of ten seconds is far above the limit of one, so the status is the connection's own
    // and not the 1 that Await() gives when it runs out of time.
    EXPECT_EQ(Await("read", connection_->ReadFile(buffer), 10000), 0xE13D004Bu) << Log();
    // The read and the loss are reported separately: first the request ends, then the owner hears
    // that the connection is gone, with the same status.
    EXPECT_TRUE(twtest::PumpUntil([&] { return Count("lost") > 0; }, 5000));
    EXPECT_EQ(sink_.calls.back().status, 0xE13D004Bu);
    EXPECT_FALSE(connection_->IsConnected());
    // Whichever of the connection's idle timer and the engine's reply timer
    // comes first, the owner learns what was awaited.
    VString reason;
    connection_->GetLastErrorText(reason);
    EXPECT_EQ(std::string(reason.GetString()), "No answer from 127.0.0.1:" + std::to_string(server.port()) +
                                                   " within 1 seconds on the data connection of RETR.")
        << Log();
}

// Checks both ends of the retry logic: giving up after the configured number of attempts, and
// succeeding when the server appears in between.
TEST_F(FtpConnectionScripted, FailedConnectIsRetriedUntilTheAttemptLimit)
{
    scope_.Global().SetNumber("Retry Attempts", 2);
    // A port nobody listens on.
    ScriptedFtpServer closed(Proftpd(fixture_));
    // Starting and stopping a server yields a port that was free a moment ago, so connecting to it
    // is refused at once instead of timing out.
    ASSERT_TRUE(closed.Start());
    int port = closed.port();
    closed.Stop();
    AddSession("127.0.0.1", port, "user", "secret");
    auto started = std::chrono::steady_clock::now();
    // The last attempt's own failure is what the owner hears.
    EXPECT_EQ(OpenConnection(), uint32_t(ECONNREFUSED)) << Log();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Two waits of one second, set by "Retry Delay" in SetUp(), make about 2.0 seconds; 1.8 leaves
    // room for timers that fire slightly early.
    EXPECT_GE(seconds, 1.8) << "two retries one second apart";
    size_t waits = 0, attempts = 0;
    for (const auto& call : sink_.calls) {
        // A comparison counts as 0 or 1 when added, so this counts the matching status calls.
        waits += call.name == "status" && call.status == 0x613D0016u;
        attempts += call.name == "status" && call.status == 0x613D0017u;
    }
    EXPECT_EQ(waits, 2u);
    EXPECT_EQ(attempts, 2u);

    // A server that comes up between the attempts is used.
    scope_.Global().SetNumber("Retry Attempts", 5);
    ScriptedFtpServer later(Proftpd(fixture_));
    CloseConnection();
    // Without this StatusShown() below would find the wait of the first run and the server would
    // be started too early.
    sink_.calls.clear();
    // Called directly because the test has to act while the connect is pending; the fixture's
    // OpenConnection() would wait for its end.
    uint32_t status = session_->OpenConnection(connection_, &sink_, 7);
    ASSERT_EQ(status, kStatusPending);
    ASSERT_TRUE(twtest::PumpUntil([&] { return StatusShown(0x613D0016u); }, 5000));
    // The session still holds the old port, so the server has to come up on exactly that one.
    ASSERT_TRUE(later.Start(port));
    // The pending status is passed by hand, as the connect was started above. The loop has not run
    // since the server came up, so the completion is still to come.
    EXPECT_EQ(Await("connect", kStatusPending), 0u) << Log();
}

// Names that are paths, and names that are not text in the server's
// encoding, in a LIST and in an MLSD: each is left out of the listing and
// named on one line, whichever kind of listing carried it. An unreadable
// line is named by the name in it (its bytes escaped), not by the whole
// line; one that is no entry, or whose bad bytes are outside the name, is
// named whole.
class FtpPathNames : public FtpConnectionScripted, public ::testing::WithParamInterface<bool> {};

TEST_P(FtpPathNames, AreLeftOutOfTheListingAndNamed)
{
    // The parameter selects the kind of listing: true for MLSD, false for LIST. The expected
    // results are the same for both, apart from the format of the lines.
    const bool machine = GetParam();
    const std::string entry = machine ? "type=file;size=1; " : "-rw-r--r--   1 u g 1 Dec 18 22:45 ";
    // `shown` is the text by which a row must be reported, and `unreadable` tells bad bytes from a
    // path. In `caf\xe9.txt` the byte E9 would start a three-byte UTF-8 character, but a dot
    // follows, so the name is not valid text and is shown as `caf\xE9.txt`.
    const struct {
        std::string line, shown;
        bool unreadable;
    } rows[] = {
        {entry + "../evil", "../evil", false},
        {entry + "a/../../evil", "a/../../evil", false},
        {entry + "sub/../../evil", "sub/../../evil", false},
        {entry + "caf\xe9.txt", "caf\\xE9.txt", true},
        {entry + "sub/d\xe9r", "sub/d\\xE9r", true},
        {machine ? "type=file;size=1;UNIX.owner=\xe9; fine" : "-rw-r--r--   1 \xe9 g 1 Dec 18 22:45 fine",
         machine ? "type=file;size=1;UNIX.owner=\\xE9; fine" : "-rw-r--r--   1 \\xE9 g 1 Dec 18 22:45 fine", true},
        {"\xe9 is no entry", "\\xE9 is no entry", true},
    };
    auto handler = Proftpd(fixture_, [&](FtpSession& s, const std::string& line) {
        if (line.compare(0, 4, "LIST") != 0 && line != "MLSD")
            return false;
        // The good entry comes first and has to survive although refused rows follow it.
        std::string listing = entry + "good\r\n";
        for (const auto& row : rows)
            listing += row.line + "\r\n";
        s.SendOverData(listing);
        return true;
    });
    ScriptedFtpServer server(handler);
    ASSERT_EQ(Connect(server, [&](SessionConfig& c) { c.m_disableMlsx = !machine; }), 0u) << Log();
    EXPECT_EQ(List(), (std::vector<std::string>{"good"})) << Log();
    std::vector<std::string> refused, expected;
    // Taken after List() has finished, so the refusals are complete. They are compared in the
    // order of the rows, with the kind in front, so a name refused for the wrong reason fails as
    // well.
    for (const Connection::RefusedName& name : connection_->TakeRefusedNames())
        refused.push_back(std::string(name.failed ? "unreadable " : "path ") + name.shown.GetString());
    for (const auto& row : rows) {
        expected.push_back((row.unreadable ? "unreadable " : "path ") + row.shown);
        // The log sentence checked here speaks of a path, so it is expected for those rows alone.
        if (!row.unreadable) {
            EXPECT_TRUE(Logged("Skipping '" + row.shown + "': the server listed a path, not a name in the folder."))
                << row.shown << "\n" << Log();
        }
    }
    EXPECT_EQ(refused, expected) << Log();
}

// A listing holds so many entries and no more: the rest of the lines are
// read and left out, one line says so, and the listing ends as failed with
// the entries it holds.
TEST_F(FtpConnectionScripted, AListingEndsAtItsBoundNamed)
{
    const size_t saved = Connection::s_listingEntryBound;
    // The bound is static and shared by all connections. The guard restores it even when an ASSERT
    // leaves the test early.
    twtest::AtScopeEnd bound([&] { Connection::s_listingEntryBound = saved; });
    Connection::s_listingEntryBound = 5;
    auto handler = Proftpd(fixture_, [&](FtpSession& s, const std::string& line) {
        if (line.compare(0, 4, "LIST") != 0)
            return false;
        std::string listing;
        // Twelve lines against a bound of five: f0 to f4 are kept, and f5 to f11 are read and left
        // out.
        for (int i = 0; i < 12; i++)
            listing += "-rw-r--r--   1 u g 1 Dec 18 22:45 f" + std::to_string(i) + "\r\n";
        s.SendOverData(listing);
        return true;
    });
    ScriptedFtpServer server(handler);
    ASSERT_EQ(Connect(server, [&](SessionConfig& c) { c.m_disableMlsx = true; }), 0u) << Log();
    EXPECT_EQ(List(), (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4"})) << Log();
    EXPECT_TRUE(Logged("The listing stops at 5 entries, the most one listing may hold; the rest of the folder is left "
                       "out."))
        << Log();
    // Looking at the last call needs at least one to be there.
    ASSERT_FALSE(sink_.calls.empty());
    EXPECT_EQ(sink_.calls.back().name, "entries");
    // The entries were delivered, so the failure shows in the status of the final call and not in
    // the result of List().
    EXPECT_EQ(sink_.calls.back().status, kEngineFailureReported);
    // The next listing starts afresh.
    EXPECT_EQ(List().size(), 5u) << Log();
}

// Gives the two runs readable names, ending in `list` and `mlsd` instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Kinds, FtpPathNames, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "mlsd" : "list"; });

// Goes through four kinds of bad input on one connection: an unusable SYST reply, names with
// control characters, a refused file, and a control connection that closes during a listing. Up to
// the last one the session has to stay usable.
TEST_F(FtpConnectionScripted, BadServerInputEndsTheRequestAndNothingHangs)
{
    auto handler = Proftpd(fixture_, [&](FtpSession& s, const std::string& line) {
        if (line == "SYST") {
            s.Reply("215 \x01\x02 garbage");
            return true;
        }
        // The NUL is added as a character of its own, because a string built from a literal would
        // end there and the rest of the listing would be lost.
        if (line == "LIST -a" || line == "LIST") {
            // A name with a CR, one with a NUL, one good.
            s.SendOverData(std::string("-rw-r--r--   1 u g 1 Dec 18 22:45 bad\rname\r\n"
                                       "-rw-r--r--   1 u g 1 Dec 18 22:45 nul") +
                           '\0' + "name\r\n-rw-r--r--   1 u g 1 Dec 18 22:45 good\r\n");
            return true;
        }
        if (line == "LIST sub") {
            s.Reply("150 Opening data connection");
            // One complete entry is sent before the control connection is dropped, so the listing
            // has begun when the loss comes.
            if (s.OpenData(false))
                s.SendData("-rw-r--r--   1 u g 1 Dec 18 22:45 one\r\n");
            s.Hangup();
            return true;
        }
        if (line == "RETR missing") {
            s.Reply("550 missing: No such file or directory");
            return true;
        }
        return false;
    });
    ScriptedFtpServer server(handler);
    ASSERT_EQ(Connect(server, [](SessionConfig& c) { c.m_disableMlsx = true; }), 0u) << Log();
    // An unparsable SYST reply counts as UNIX.
    EXPECT_EQ(session_->GetOperatingSystemType(), 1);

    std::vector<std::string> names = List();
    EXPECT_EQ(names, (std::vector<std::string>{"good"})) << Log();

    // The server's reply code can be read in the last digits of the status: 550.
    EXPECT_EQ(Await("open", connection_->OpenFile("missing", kOpenRead, 0, 0, nullptr, 0)), 0xE0000550u) << Log();
    // The open failed, so there is no file to read. The call has to notice that before it touches
    // the buffer, which is null here.
    EXPECT_EQ(connection_->ReadFile(nullptr), kEngineFileNotOpened);
    EXPECT_EQ(Await("keep-alive", connection_->SendKeepAlive()), 0u) << "the session stays usable";

    // The control connection closes in the middle of a listing: the listing
    // ends with a failure and the owner hears that the connection is gone.
    sink_.calls.clear();
    // Started without List(), because what is awaited is the report of the loss and not the names.
    uint32_t opened = connection_->ReadDirectory(0, "sub");
    ASSERT_EQ(opened, kStatusPending);
    EXPECT_TRUE(twtest::PumpUntil([&] { return Count("lost") > 0; }, 10000)) << Log();
    bool ended = false;
    // The failure may arrive with the start of the listing or with a later batch of entries, so
    // both names are accepted. Pending is left out because it is not an end.
    for (const auto& call : sink_.calls)
        ended = ended || ((call.name == "entries" || call.name == "read-directory") && call.status != 0 &&
                          call.status != kStatusPending);
    EXPECT_TRUE(ended) << "the listing did not end with a failure";
    EXPECT_FALSE(connection_->IsConnected());
    // A request on the lost connection is refused at once and not left pending.
    EXPECT_EQ(connection_->SendKeepAlive(), kEngineNotConnected);
}

// Each case scripts the answers to the prompts and then checks three things: the status of the
// connect, which prompts were shown, and the exact commands the server received.
TEST_F(FtpConnectionScripted, PromptedLogins)
{
    using Answer = twtest::EngineTestApp::Answer;
    struct Case {
        const char* name;
        const char* user;        // the session's saved user name
        bool alwaysPrompt;
        bool wantsAccount;       // the server asks for ACCT after PASS
        std::vector<Answer> answers;
        uint32_t status;
        std::vector<std::string> asked;
        std::vector<std::string> commands;   // from the first after the greeting
    };
    const std::vector<std::string> logged = {"USER user", "PASS secret", "SYST", "FEAT", "OPTS UTF8 ON"};
    // The first SYST is sent without a login and gets a 530. The login follows, and SYST is sent
    // once more after it, so the command appears twice.
    std::vector<std::string> afterSyst = {"SYST"};
    afterSyst.insert(afterSyst.end(), logged.begin(), logged.end());
    std::vector<std::string> withAccount = {"USER user", "PASS secret", "ACCT acc", "SYST", "FEAT", "OPTS UTF8 ON"};
    const Case cases[] = {
        // No user and no prompt asked for: nothing is sent until a 530.
        {"first_530_starts_the_login", "", false, false, {{true, "user", false}, {true, "secret", false}}, 0,
         {"user", "password"}, afterSyst},
        {"always_prompt", "", true, false, {{true, "user", false}, {true, "secret", false}}, 0, {"user", "password"},
         logged},
        {"cancel", "", true, false, {{false, "", false}}, kEngineCancelled, {"user"}, {}},
        {"account", "user", false, true, {{true, "acc", false}}, 0, {"account"}, withAccount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied so that the handler holds its own value and does not depend on the loop variable.
        bool wantsAccount = c.wantsAccount;
        auto handler = Proftpd(fixture_, [wantsAccount](FtpSession& s, const std::string& line) {
            if (line == "PASS secret" && wantsAccount) {
                s.Reply("332 Need account for login.");
                return true;
            }
            // The login is complete after ACCT when an account is wanted, and after PASS
            // otherwise. The mark is kept in the state of the FTP session, so a new connection
            // starts logged out.
            if (line.compare(0, 5, "ACCT ") == 0 || (line == "PASS secret" && !wantsAccount)) {
                s.state["in"] = "yes";
                s.Reply("230 User logged in");
                return true;
            }
            if (line == "SYST" && s.state["in"] != "yes") {
                s.Reply("530 Please login with USER and PASS.");
                return true;
            }
            return false;
        });
        ScriptedFtpServer server(handler);
        scope_.Global().SetFlag("Always Prompt For Auth Info", c.alwaysPrompt);
        // Replaces the whole script, so answers a case left unused do not reach the next one.
        // Prompts beyond the script count as cancelled.
        scope_.App().answers.assign(c.answers.begin(), c.answers.end());
        scope_.App().asked.clear();
        sink_.logLines.clear();
        OpenSession(server, nullptr, c.user);
        // AddSession() makes no call for an empty password, so it is set here to make the session
        // hold an empty one.
        if (*c.user == 0)
            session_->SetPassword("");
        EXPECT_EQ(OpenConnection(), c.status) << Log();
        std::vector<std::string> asked;
        for (const auto& a : scope_.App().asked)
            asked.push_back(a.kind);
        EXPECT_EQ(asked, c.asked);
        CloseConnection();
        // Stopped before its commands are read, so the list no longer changes during the
        // comparison.
        server.Stop();
        std::vector<std::string> commands = server.commands();
        // QUIT belongs to closing the connection and not to the login, so it is removed if it was
        // received.
        if (!commands.empty() && commands.back() == "QUIT")
            commands.pop_back();
        EXPECT_EQ(commands, c.commands) << Log();
        // The password must be absent from the log, whether it was saved in the session or typed
        // at a prompt.
        EXPECT_EQ(Log().find("secret"), std::string::npos) << Log();
    }
}

// FTP over TLS against the scripted server: the session's TLS settings
// reach the wire.
class FtpConnectionScriptedTls : public twtest::WithFtpCertificates<FtpConnectionScripted> {
protected:
    ScriptedFtpServer::Handler Handler()
    {
        return Proftpd(fixture_, [](FtpSession& s, const std::string& line) {
            if (line == "AUTH TLS") {
                // The reply has to leave in plain text; the handshake starts after it, when the
                // client knows that the server agreed.
                s.Reply("234 Proceed");
                s.StartTls();
            } else if (line == "PBSZ 0" || line == "PROT P" || line == "PROT C") {
                s.Reply("200 OK");
            } else if (line == "CCC") {
                s.Reply("200 Clearing control channel");
                // The reverse of AUTH: the reply still goes out encrypted, and the channel is
                // plain from the next command on.
                s.EndTls();
            } else if (line == "NOOP") {
                // Reports how the server received the command, which lets a test see the state of
                // the control channel in the client's log.
                s.Reply(s.tls() ? "200 encrypted" : "200 plain");
            } else if (line == "RETR file") {
                // Follows the last PROT command, so a client that asked for one kind of channel
                // and used the other would not get its data.
                s.SendOverData("data bytes", s.state["prot"] == "P");
            } else {
                return false;
            }
            // Done after the answer and kept per session; `PROT P` leaves `P`, the character at
            // index 5.
            if (line.compare(0, 5, "PROT ") == 0)
                s.state["prot"] = line.substr(5);
            return true;
        });
    }
    // The host has to fit the name the server was given in Options(), unless the test wants the
    // certificate to be rejected.
    uint32_t ConnectTls(ScriptedFtpServer& server, const char* host = "localhost")
    {
        if (server.port() == 0 && !server.Start())
            return 1;
        AddSession(host, server.port(), "user", "secret", nullptr, "FTP/SSL (explicit)");
        return OpenConnection();
    }
};

TEST_F(FtpConnectionScriptedTls, UnencryptedDataChannelSendsProtC)
{
    // Set before ConnectTls(), which creates the configuration that copies the setting.
    ftptest::CurrentTlsSettings().clearData = true;
    ScriptedFtpServer server(Handler(), Options("localhost"));
    ASSERT_EQ(ConnectTls(server), 0u) << Log();
    EXPECT_TRUE(server.Received("PROT C"));
    EXPECT_FALSE(server.Received("PROT P"));
    // The setting affects the data channel, so the control connection still has to be encrypted.
    EXPECT_TRUE(connection_->IsEncrypted());
    ASSERT_EQ(Download("file"), 0u) << Log();
    EXPECT_EQ(sink_.received, "data bytes");
}

TEST_F(FtpConnectionScriptedTls, CommandsAfterCccArePlain)
{
    ftptest::CurrentTlsSettings().ccc = true;
    ScriptedFtpServer server(Handler(), Options("localhost"));
    ASSERT_EQ(ConnectTls(server), 0u) << Log();
    std::vector<std::string> commands = server.commands();
    auto ccc = std::find(commands.begin(), commands.end(), "CCC");
    ASSERT_NE(ccc, commands.end()) << Log();
    // Compares positions in the command list. If the password command were missing, find() would
    // give end(), which is not before CCC, and the check would fail too.
    EXPECT_LT(std::find(commands.begin(), commands.end(), "PASS secret"), ccc) << "CCC comes after authentication";
    ASSERT_EQ(Await("keep-alive", connection_->SendKeepAlive()), 0u) << Log();
    // The server answers this way when NOOP reached it without TLS, so the log line proves that
    // the channel was really switched.
    EXPECT_TRUE(Logged("200 plain")) << Log();
}

TEST_F(FtpConnectionScriptedTls, CertificateVerificationIsOnUnlessTheSessionTurnsItOff)
{
    // The server is set up for the name "other" while the client connects to "localhost", so
    // verification has to fail.
    ScriptedFtpServer server(Handler(), Options("other"));
    EXPECT_EQ(ConnectTls(server), kFtpCertificateRejected) << Log();
    EXPECT_FALSE(server.Received("USER user")) << "nothing of the login reaches an unverified server";
    CloseConnection();
    // The same server is used again with a new session, so the changed setting is what makes the
    // second connect succeed.
    ftptest::CurrentTlsSettings().noVerify = true;
    EXPECT_EQ(ConnectTls(server), 0u) << Log();
}

// The FTP proxy login styles against a scripted proxy that answers only
// the login forms of its style; the site is "site.example".
TEST_F(FtpConnectionScripted, ProxyLoginStylesSendTheirForms)
{
    struct Case {
        const char* name;
        const char* type;
        int sitePort;
        // The login the proxy expects, in order, with its answer to each.
        std::vector<std::pair<std::string, std::string>> dialogue;
    };
    // Each style is given with the exact commands it must produce. With `USER user@host:port` the
    // port is left out when it is 21 and written as `:2121` otherwise; the blank style separates
    // it with a space. The last style sends the firewall's user in the USER line and its password
    // through ACCT.
    const Case cases[] = {
        {"open_host", "OPEN host", 21,
         {{"OPEN site.example", "220 Connected to site.example."}, {"USER user", "331 Password"},
          {"PASS secret", "230 Logged in"}}},
        {"user_at_host_port_21", "USER user@host:port", 21,
         {{"USER user@site.example", "331 Password"}, {"PASS secret", "230 Logged in"}}},
        {"user_at_host_colon_port", "USER user@host:port", 2121,
         {{"USER user@site.example:2121", "331 Password"}, {"PASS secret", "230 Logged in"}}},
        {"user_at_host_blank_port", "USER user@host port", 2121,
         {{"USER user@site.example 2121", "331 Password"}, {"PASS secret", "230 Logged in"}}},
        {"with_login", "USER user@host port (with login)", 2121,
         {{"USER fwuser", "331 Proxy password"}, {"PASS fwsecret", "230 Proxy login ok"},
          {"USER user@site.example 2121", "331 Password"}, {"PASS secret", "230 Logged in"}}},
        {"user_at_host_login", "USER user@host login", 21,
         {{"USER user@site.example fwuser", "331 Password"}, {"PASS secret", "332 Proxy account"},
          {"ACCT fwsecret", "230 Logged in"}}},
    };
    // The passphrase is set before a firewall password is stored below. The holder is shared by
    // the process, so it is reset here and again at the end to keep tests apart.
    ConfigPassphraseHolder::Instance().Reset();
    ASSERT_TRUE(SetConfigPassphrase(L"pass"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_.logLines.clear();
        const auto& dialogue = c.dialogue;
        auto handler = Proftpd(fixture_, [&dialogue](FtpSession& s, const std::string& line) {
            // A new session has no step yet; atoi() of the empty text gives 0, the first line of
            // the dialogue.
            size_t step = size_t(atoi(s.state["step"].c_str()));
            bool login = line.compare(0, 5, "USER ") == 0 || line.compare(0, 5, "PASS ") == 0 ||
                         line.compare(0, 5, "ACCT ") == 0 || line.compare(0, 5, "OPEN ") == 0;
            // Commands outside the login go on to the captured server, which answers SYST, FEAT
            // and the rest.
            if (!login)
                return false;
            // A login command counts when it is the next one in the dialogue. With `with_login`
            // the firewall's user must come first; sending the site's user at step 0 gets the 530
            // and does not advance the step.
            if (step < dialogue.size() && dialogue[step].first == line) {
                s.Reply(dialogue[step].second);
                s.state["step"] = std::to_string(step + 1);
            } else {
                s.Reply("530 Not the expected login: " + line);
            }
            return true;
        });
        ScriptedFtpServer proxy(handler);
        ASSERT_TRUE(proxy.Start());
        twtest::ConfigFolder folder;
        folder.Put("Firewalls/proxy.ini", std::string("S:\"Firewall Type\"=") + c.type +
                                              "\nS:\"Firewall Address\"=127.0.0.1\nD:\"Firewall Port\"=" +
                                              Hex8(proxy.port()) + "\nS:\"Firewall User\"=fwuser\n");
        VIniFileStoreFactory* previous = SetIniFileStoreFactory(&folder.Factory());
        {
            // The block ends the store and the entry before the session is added, so the session
            // finds a firewall that has already been saved.
            VProfileStore store(nullptr);
            VUnknownPointer<FirewallConfig> entry(LoadFirewall(*store.GetRootKey(), "proxy"));
            ASSERT_TRUE(entry);
            ASSERT_TRUE(entry->SetStoredPassword("fwsecret"));
            ASSERT_TRUE(SaveFirewall(*store.GetRootKey(), *entry, true));
        }
        AddSession("site.example", c.sitePort, "user", "secret",
                   [](SessionConfig& config) { config.GetTransferConnectConfig()->SetFirewallName("proxy"); });
        EXPECT_EQ(OpenConnection(), 0u) << Log();
        std::vector<std::string> login;
        // Keeps the login commands of both the proxy and the site, so an extra attempt or a wrong
        // order shows in the comparison.
        for (const std::string& command : proxy.commands())
            if (command.compare(0, 4, "USER") == 0 || command.compare(0, 4, "PASS") == 0 ||
                command.compare(0, 4, "ACCT") == 0 || command.compare(0, 4, "OPEN") == 0)
                login.push_back(command);
        std::vector<std::string> expected;
        for (const auto& step : c.dialogue)
            expected.push_back(step.first);
        EXPECT_EQ(login, expected);
        for (const char* secret : {"fwsecret", "PASS secret"})
            EXPECT_EQ(Log().find(secret), std::string::npos) << Log();
        CloseConnection();
        // `folder` ends with this turn of the loop and owns the factory in use, so the previous
        // one has to be back by then.
        SetIniFileStoreFactory(previous);
    }
    ConfigPassphraseHolder::Instance().Reset();
}

// An otp-md5 challenge after USER: the response computed from the
// session's password goes instead of the password (RFC 2289's vector).
TEST_F(FtpConnectionScripted, OneTimePasswordChallengeIsAnswered)
{
    auto handler = Proftpd(fixture_, [](FtpSession& s, const std::string& line) {
        if (line == "USER user") {
            s.Reply("331 Response to otp-md5 99 TeSt required for skey.");
            return true;
        }
        if (line.compare(0, 5, "PASS ") == 0) {
            // The session's password sent as it is would be turned down here, so a successful
            // connect means that the response was computed.
            s.Reply(line == "PASS 50FE1962C4965880" ? "230 Logged in" : "530 Login incorrect.");
            return true;
        }
        return false;
    });
    ScriptedFtpServer server(handler);
    ASSERT_TRUE(server.Start());
    AddSession("127.0.0.1", server.port(), "user", "This is a test.");
    // Without prompts the client cannot fall back on asking the user for the response.
    scope_.App().canPrompt = false;
    EXPECT_EQ(OpenConnection(), 0u) << Log();
    EXPECT_TRUE(server.Received("PASS 50FE1962C4965880"));
    EXPECT_TRUE(Logged("PASS ********")) << Log();
    // The computed response is as confidential as the password and has to be masked as well.
    EXPECT_EQ(Log().find("50FE1962C4965880"), std::string::npos) << Log();
}

// A connection whose control connection was lost is given to the session
// again: it connects and logs in again instead of claiming success.
TEST_F(FtpConnectionScripted, ALostConnectionGivenBackConnectsAgain)
{
    int noops = 0;
    auto handler = Proftpd(fixture_, [&noops](FtpSession& s, const std::string& line) {
        // The counter is advanced for NOOP alone, since the comparison before it ends the test for
        // other commands. The first NOOP closes the connection, and later ones get the usual
        // answer; the count lives outside the session and so survives the reconnect.
        if (line != "NOOP" || noops++ > 0)
            return false;
        s.Hangup();
        return true;
    });
    ScriptedFtpServer server(handler);
    ASSERT_EQ(Connect(server), 0u) << Log();
    EXPECT_NE(Await("keep-alive", connection_->SendKeepAlive()), 0u);
    EXPECT_TRUE(twtest::PumpUntil([&] { return !connection_->IsConnected(); }, 5000));
    // The same connection_ is passed in without closing it first, with another cookie, which is
    // the situation under test.
    EXPECT_EQ(Await("connect", session_->OpenConnection(connection_, &sink_, 8)), 0u) << Log();
    EXPECT_TRUE(connection_->IsConnected());
    EXPECT_EQ(Await("keep-alive", connection_->SendKeepAlive()), 0u) << Log();
    std::vector<std::string> commands = server.commands();
    // One login for each connect; a claim of success without a new login would leave the count at
    // 1.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER user"), 2) << "logged in again";
}

// A 530 in the middle of the work logs in again.
TEST_F(FtpConnectionScripted, NotLoggedInReplyToCwdLogsInAgain)
{
    int cwds = 0;
    auto handler = Proftpd(fixture_, [&cwds](FtpSession& s, const std::string& line) {
        if (line.compare(0, 4, "CWD ") != 0)
            return false;
        // The first CWD is treated as coming from a session that has expired, later ones succeed.
        s.Reply(cwds++ == 0 ? "530 Login timed out." : "250 OK");
        return true;
    });
    ScriptedFtpServer server(handler);
    ASSERT_EQ(Connect(server), 0u) << Log();
    // Taken before the request, so the connect from the start of the test is not counted as the
    // new one.
    size_t connects = Count("connect");
    uint32_t started = connection_->ChangeDirectory("/srv/tree", 0);
    ASSERT_EQ(started, kStatusPending);
    // The client was asked to change the folder, yet the new login is reported as a connect, so
    // that is the completion to wait for.
    EXPECT_TRUE(twtest::PumpUntil([&] { return Count("connect") > connects; }, 10000)) << Log();
    EXPECT_EQ(sink_.calls.back().name == "connect" ? sink_.calls.back().status : Await("connect", kStatusPending), 0u)
        << Log();
    std::vector<std::string> commands = server.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER user"), 2) << Log();
    // After the new login the same request goes through on the same connection.
    EXPECT_EQ(Await("change-directory", connection_->ChangeDirectory("/srv/tree", 0)), 0u) << Log();
}

// Needs no server and no session: the block sizes are read from a connection that was created and
// left unconnected.
TEST(FtpConnectionBlocks, BlocksAreWholePagesWhateverTheSendBuffer)
{
    VUnknownPointer<FtpConnection> connection(new FtpConnection);
    EXPECT_EQ(connection->GetWriteBlockSize(), 65536u) << "before any size is given";
    // Covers zero, a negative size, sizes below 65536 with and without a whole fraction of it, the
    // size itself and 4 MiB; none of them may change the block size.
    for (int sendBuffer : {0, -5, 16384, 40000, 65536, 4 << 20}) {
        SCOPED_TRACE(sendBuffer);
        // Widened as a signed number first, so that -5 keeps its sign bits when it is passed as an
        // unsigned option value.
        connection->SetOption(2, uintptr_t(intptr_t(sendBuffer)));
        EXPECT_EQ(connection->GetWriteBlockSize(), 65536u);
        EXPECT_EQ(connection->GetReadBlockSize(), 65536u);
    }
}

}  // namespace
