// The FTP connection against a server scripted inside the test, for what
// vsftpd does not do: the captured ProFTPD replies (FEAT with UTF8 and MLST,
// MLSD, MLST of a link), a greeting that names its zone, post-login
// commands and the file-creation mask, attribute and size requests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ftp_connection_fixture.h"
#include "support/scripted_ftp_server.h"

using twtest::FtpSession;
using twtest::ScriptedFtpServer;

namespace {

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
    return [&r, extra](FtpSession& s, const std::string& line) {
        if (extra && extra(s, line))
            return;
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

class FtpConnectionScripted : public ftptest::ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        fixture_ = twtest::LoadFtpFixture("proftpd-1.3.8");
        ASSERT_FALSE(fixture_.empty());
    }

    // A session of `server` for "user" with "secret"; `edit` changes its
    // configuration first.
    void OpenSession(ScriptedFtpServer& server, const std::function<void(SessionConfig&)>& edit = nullptr,
                     const char* user = "user")
    {
        if (server.port() == 0) {
            ASSERT_TRUE(server.Start());
        }
        AddSession("127.0.0.1", server.port(), user, *user ? "secret" : "", edit);
    }
    uint32_t Connect(ScriptedFtpServer& server, const std::function<void(SessionConfig&)>& edit = nullptr,
                     const char* user = "user")
    {
        OpenSession(server, edit, user);
        return OpenConnection();
    }
    // The names of a complete listing, in order.
    std::vector<std::string> List(uint32_t flags = 0)
    {
        std::vector<std::string> names;
        if (Await("read-directory", connection_->ReadDirectory(flags, nullptr)) != 0)
            return names;
        if (!twtest::PumpUntil(
                [&] { return sink_.calls.back().name == "entries" && sink_.calls.back().status != kStatusPending; },
                15000))
            return names;
        FileAttributes* entry = nullptr;
        while (connection_->GetNextEntry(&entry) == kStatusSuccess) {
            names.push_back(entry->GetName());
            listed_[entry->GetName()] = VUnknownPointer<FileAttributes>(entry);
        }
        return names;
    }
    // Commands the server received from `first` on.
    std::vector<std::string> CommandsFrom(const ScriptedFtpServer& server, const std::string& first) const
    {
        std::vector<std::string> all = server.commands(), tail;
        bool on = false;
        for (const std::string& c : all) {
            on = on || c == first;
            if (on)
                tail.push_back(c);
        }
        return tail;
    }

    std::map<std::string, std::string> fixture_;
    std::map<std::string, VUnknownPointer<FileAttributes>> listed_;
};

TEST_F(FtpConnectionScripted, PostLoginStepsRunInOrderWithUtf8AndTheCreationMask)
{
    ScriptedFtpServer server(Proftpd(fixture_));
    ASSERT_EQ(Connect(server,
                      [](SessionConfig& c) {
                          VStringArray commands;
                          commands.Add(VString("SITE IDLE 60"));
                          commands.Add(VString("NOOP"));
                          c.m_postLoginCommands.SetValue(commands);
                          c.m_fileCreationMask = "022";
                      }),
              0u)
        << Log();
    std::vector<std::string> expected = {"USER user", "PASS secret", "SITE IDLE 60", "NOOP", "SYST",
                                         "FEAT",      "OPTS UTF8 ON", "SITE umask 022"};
    EXPECT_EQ(CommandsFrom(server, "USER user"), expected) << Log();
    EXPECT_TRUE(Logged("Remote operating system type is UNIX.")) << Log();
    EXPECT_TRUE(Logged("PASS ********")) << Log();
    for (uint32_t code : {0x613D004Cu, 0x613D0047u, 0x613D0048u, 0x613D0049u, 0x613D004Eu})
        EXPECT_TRUE(StatusShown(code)) << std::hex << code;
    EXPECT_TRUE(connection_->IsConnected());
}

TEST_F(FtpConnectionScripted, EmptyCreationMaskSendsNoSite)
{
    ScriptedFtpServer server(Proftpd(fixture_));
    ASSERT_EQ(Connect(server), 0u) << Log();
    EXPECT_EQ(CommandsFrom(server, "USER user"),
              (std::vector<std::string>{"USER user", "PASS secret", "SYST", "FEAT", "OPTS UTF8 ON"}));
}

TEST_F(FtpConnectionScripted, GreetingZoneChoosesTheServerZoneUnlessTheSessionHasOne)
{
    struct Case {
        const char* name;
        std::string greeting;
        const char* sessionZone;
        const char* line;   // the one zone line expected, or none
    };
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
        sink_.logLines.clear();
        ASSERT_EQ(Connect(server, [&](SessionConfig& config) { config.m_timeZone = c.sessionZone; }), 0u) << Log();
        std::string zoneLines;
        for (const std::string& line : sink_.logLines)
            if (line.compare(0, 22, "Time zone of server de") == 0 || line.compare(0, 22, "Time zone of server co") == 0)
                zoneLines += line + "\n";
        if (c.line == nullptr) {
            EXPECT_EQ(zoneLines, "");
            EXPECT_STREQ(session_->GetTimeZoneName().GetString(), c.sessionZone);
        } else {
            EXPECT_EQ(zoneLines.compare(0, strlen(c.line), c.line), 0) << zoneLines;
        }
        if (std::string(c.name) == "est") {
            // The first zone in the database's order whose standard name is Eastern.
            EXPECT_FALSE(session_->GetTimeZoneName().IsEmpty());
        }
        CloseConnection();
    }
}

TEST_F(FtpConnectionScripted, LinksOfAListingAreResolvedThroughMlst)
{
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
        std::string name = line.substr(line.find("; ") + 2);
        if (name != "." && name != "..")
            listed.push_back(name);
    }
    std::vector<std::string> linkLast = listed;
    linkLast.erase(std::find(linkLast.begin(), linkLast.end(), "link"));
    linkLast.push_back("link");

    EXPECT_EQ(List(), linkLast) << Log();
    ASSERT_TRUE(listed_["link"]);
    EXPECT_FALSE(listed_["link"]->IsLink()) << "the target's attributes replace the link";
    EXPECT_EQ(listed_["link"]->GetSize(), 6u);
    EXPECT_TRUE(server.Received("MLST link"));

    mlstFails = true;
    connection_->ClearListing();
    EXPECT_EQ(List(), linkLast) << Log();
    ASSERT_TRUE(listed_["link"]);
    EXPECT_TRUE(listed_["link"]->IsLink()) << "a failed MLST leaves the link as listed";
    EXPECT_EQ(listed_["link"]->GetSize(), 9u);

    CloseConnection();
    resolve = 0;
    ASSERT_EQ(Connect(server, [&](SessionConfig& c) { c.m_resolveLinks = resolve; }), 0u) << Log();
    EXPECT_EQ(List(), listed) << Log();
}

TEST_F(FtpConnectionScripted, Utf8NamesRoundTripOnceTheServerAcceptsTheOption)
{
    std::string retrieved;
    auto handler = Proftpd(fixture_, [&](FtpSession& s, const std::string& line) {
        if (line.compare(0, 5, "RETR ") != 0)
            return false;
        retrieved = line.substr(5);
        s.SendOverData("hi");
        return true;
    });
    ScriptedFtpServer server(handler);
    ASSERT_EQ(Connect(server), 0u) << Log();
    std::vector<std::string> names = List();
    const std::string unicode = "unicode \xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt";
    ASSERT_NE(std::find(names.begin(), names.end(), unicode), names.end()) << Log();
    ASSERT_EQ(Await("open", connection_->OpenFile(unicode.c_str(), kOpenRead, 0, 0, nullptr, 0)), 0u) << Log();
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(4096));
    while (Await("read", connection_->ReadFile(buffer)) == 0) {
    }
    EXPECT_EQ(Await("close", connection_->CloseFile()), 0u) << Log();
    EXPECT_EQ(retrieved, unicode);
}

TEST_F(FtpConnectionScripted, AttributesSizeAndPermissionRequests)
{
    bool onlyTotal = false;
    auto handler = Proftpd(fixture_, [&](FtpSession& s, const std::string& line) {
        if (line.compare(0, 5, "LIST ") == 0 && onlyTotal) {
            s.SendOverData("total 0\r\n");
            return true;
        }
        if (line == "SIZE big.bin") {
            s.Reply("213 5000");
            return true;
        }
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
    EXPECT_NE(Await("attributes", connection_->GetAttributes("missing.txt", nullptr, 0)), 0u) << Log();
    EXPECT_EQ(connection_->GetAttributes("plain.txt", nullptr, 0x10000000), 0xE10C000Du);

    ASSERT_EQ(Await("size", connection_->GetFileSize("big.bin", nullptr, 0)), 0u) << Log();
    EXPECT_EQ(sink_.size, 5000u);
    EXPECT_TRUE(server.Received("TYPE I"));

    EXPECT_EQ(connection_->SetAttributes("a b", nullptr, nullptr), 0xE0000001u);
    ASSERT_EQ(Await("set-attributes", connection_->SetAttributes("a b", nullptr, "755")), 0u) << Log();
    EXPECT_TRUE(server.Received("SITE chmod 755 a b"));
    ASSERT_EQ(Await("permissions", connection_->SetPermissions("a b", 0644)), 0u) << Log();
    EXPECT_TRUE(server.Received("SITE chmod 644 a b"));
    for (const char* bad : {"x\r\nDELE y", "x\ny"}) {
        EXPECT_EQ(connection_->SetAttributes(bad, nullptr, "755"), kEngineInvalidArgument);
        EXPECT_EQ(connection_->SetAttributes("a", nullptr, bad), kEngineInvalidArgument);
        EXPECT_EQ(connection_->GetAttributes(bad, nullptr, 0), kEngineInvalidArgument);
        EXPECT_EQ(connection_->GetFileSize(bad, nullptr, 0), kEngineInvalidArgument);
    }

    // Without MLST: LIST of the path.
    CloseConnection();
    ASSERT_EQ(Connect(server, [](SessionConfig& c) { c.m_disableMlsx = true; }), 0u) << Log();
    ASSERT_EQ(Await("attributes", connection_->GetAttributes("plain.txt", nullptr, 0)), 0u) << Log();
    ASSERT_TRUE(sink_.attributes);
    EXPECT_EQ(sink_.attributes->GetSize(), 6u);
    onlyTotal = true;
    EXPECT_EQ(Await("attributes", connection_->GetAttributes("plain.txt", nullptr, 0)), 2u) << Log();
    EXPECT_EQ(Await("keep-alive", connection_->SendKeepAlive()), 0u) << Log();
}

TEST(FtpConnectionBlocks, WriteBlockSizeFollowsTheSendBufferSize)
{
    struct Case {
        int sendBuffer;
        uint32_t block;
    };
    VUnknownPointer<FtpConnection> connection(new FtpConnection);
    EXPECT_EQ(connection->GetWriteBlockSize(), 8192u) << "before any size is given";
    for (Case c : {Case{0, 8192}, Case{-5, 8192}, Case{16384, 16384}, Case{40000, 24576}, Case{65536, 32767}}) {
        SCOPED_TRACE(c.sendBuffer);
        connection->SetOption(2, uintptr_t(intptr_t(c.sendBuffer)));
        EXPECT_EQ(connection->GetWriteBlockSize(), c.block);
        EXPECT_EQ(connection->GetReadBlockSize(), 65536u);
    }
}

}  // namespace
