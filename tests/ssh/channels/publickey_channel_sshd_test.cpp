// The public-key subsystem client against sshd running a scripted RFC 4819
// server as its Subsystem, and the channel's status texts.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/text/istring.h"
#include "ssh/channels/publickey_channel.h"
#include "ssh/keys/key_model.h"
#include "ssh/keys/rsa_key.h"
#include "sshd_login.h"
#include "support/process.h"
#include "support/publickey_server.h"

using namespace SSH2;
using sshtest::AuthScript;
using sshtest::Connection;
using sshtest::Wide;

namespace {


class RecordingKeySink : public VUnknown<IPublicKeyChannelSink> {
public:
    void OnReady() override { events.push_back("ready"); }
    void OnStartFailed(IReportMessageParams* error) override { End("start failed", error); }
    void OnClosed(IReportMessageParams* error) override { End("closed", error); }
    void OnServerText(const char* text) override { events.push_back(std::string("text ") + text); }
    void OnStatus(uint32_t code, const wchar_t*, const char*) override
    {
        events.push_back("status " + std::to_string(code));
    }
    void OnUnsupportedKey(const char* algorithm, const wchar_t*) override
    {
        events.push_back(std::string("unsupported ") + algorithm);
    }
    void OnKey(PublicKey* key) override
    {
        VStringI comment;
        key->GetAttribute("Comment", &comment);
        events.push_back(std::string("key ") + key->GetTypeName() + " " + comment.GetString());
    }
    void End(const char* what, IReportMessageParams* error)
    {
        ended = true;
        code = error ? error->GetCode() : 0;
        text = error && code ? error->GetText() : "";
        events.push_back(what);
    }
    std::vector<std::string> events;
    bool ended = false;
    uint32_t code = 0;
    std::string text;
};

class PublicKeySubsystem : public ::testing::Test {
protected:
    void Login(const std::vector<std::pair<std::string, std::string>>& subsystems)
    {
        twtest::SshdOptions options = twtest::PublicKeySubsystemOptions("", "");
        options.subsystems = subsystems;
        sshd.reset(new twtest::SshdPeer(options));
        std::string why = twtest::StartPublicKeyPeer(*sshd);
        if (!why.empty())
            TW_SKIP_WITHOUT_PEER(why);
        script.user = Wide(sshd->user());
        script.passwords = {Wide(sshd->password())};
        c.reset(new Connection(*sshd, script));
        ASSERT_TRUE(c->WaitForLogin()) << c->sink->disconnectText << c->Lines() << sshd->Log();
        channel = CreatePublicKeyChannel(c->pump);
        channel->SetSink(sink);
    }
    void TearDown() override
    {
        if (channel) {
            if (!sink->ended) {
                channel->Close();
                twtest::PumpUntil([&] { return sink->ended; }, 10000);
            }
            channel->SetSink(nullptr);
            channel.Reset();
        }
        sink.Reset();
        c.reset();
        sshd.reset();
    }
    bool WaitFor(const std::string& event)
    {
        return twtest::PumpUntil(
            [&] { return sink->ended || (!sink->events.empty() && sink->events.back() == event); }, 15000) &&
               !sink->events.empty() && sink->events.back() == event;
    }
    std::string Keys() { return twtest::ReadFileContents(sshd->dir().File("publickeys")); }

    std::unique_ptr<twtest::SshdPeer> sshd;
    AuthScript script;
    std::unique_ptr<Connection> c;
    VUnknownPointer<IPublicKeyChannel> channel;
    VUnknownPointer<RecordingKeySink> sink{new RecordingKeySink};
};

TEST_F(PublicKeySubsystem, ListAddAndRemoveChangeTheServersKeyFile)
{
    Login({{"publickey", "/usr/bin/python3 {dir}/pk_server {dir}/publickeys"}});
    channel->Open();
    ASSERT_TRUE(WaitFor("ready")) << ::testing::PrintToString(sink->events) << c->Lines();
    // The maker's name first, then the standard one.
    EXPECT_TRUE(c->sink->HasLine("RECV: subsystem request for publickey@tarnwick.example failed")) << c->Lines();

    VReportMessageParams message;
    std::unique_ptr<PublicKey> key(LoadPublicKeyFile((sshd->clientKeyPath() + ".pub").c_str(), false, message));
    ASSERT_TRUE(key) << message.GetText();
    key->SetAttribute("Comment", "uploaded key");
    sink->events.clear();
    EXPECT_TRUE(channel->Add(key.get()));
    ASSERT_TRUE(WaitFor("status 0"));
    EXPECT_NE(Keys().find("ssh-ed25519 "), std::string::npos) << Keys();
    EXPECT_NE(Keys().find(" uploaded key"), std::string::npos) << Keys();

    sink->events.clear();
    channel->List();
    ASSERT_TRUE(WaitFor("status 0"));
    EXPECT_EQ(sink->events, (std::vector<std::string>{"key ssh-ed25519 uploaded key", "status 0"}));

    sink->events.clear();
    EXPECT_TRUE(channel->Remove(key.get()));
    ASSERT_TRUE(WaitFor("status 0"));
    EXPECT_EQ(Keys(), "");
    sink->events.clear();
    EXPECT_TRUE(channel->Remove(key.get()));
    ASSERT_TRUE(WaitFor("status 4"));
}

// A request that cannot be packed says so and sends nothing, so no status
// answers it: the list after them is answered alone.
TEST_F(PublicKeySubsystem, RequestsThatCannotBePackedAreRefusedUnsent)
{
    Login({{"publickey", "/usr/bin/python3 {dir}/pk_server {dir}/publickeys"}});
    channel->Open();
    ASSERT_TRUE(WaitFor("ready")) << c->Lines();
    RSAPublicKey unpacked;  // no blob
    sink->events.clear();
    for (PublicKey* key : {static_cast<PublicKey*>(&unpacked), static_cast<PublicKey*>(nullptr)}) {
        EXPECT_FALSE(channel->Add(key));
        EXPECT_FALSE(channel->Remove(key));
    }
    channel->List();
    ASSERT_TRUE(WaitFor("status 0")) << ::testing::PrintToString(sink->events) << c->Lines();
    EXPECT_EQ(sink->events, (std::vector<std::string>{"status 0"}));
}

TEST_F(PublicKeySubsystem, AnUnknownResponseClosesTheChannelWithAProtocolError)
{
    Login({{"publickey", "/usr/bin/python3 {dir}/pk_server {dir}/publickeys"}});
    sshd->dir().Write("publickeys", "bogus\n", 0666);
    channel->Open();
    ASSERT_TRUE(WaitFor("ready")) << c->Lines();
    channel->List();
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->ended; }, 15000)) << c->Lines();
    EXPECT_EQ(sink->events.back(), "closed");
    EXPECT_EQ(sink->code, 0xE1100081u);
    EXPECT_NE(sink->text.find("Disconnecting publickey assistant"), std::string::npos) << sink->text;
    EXPECT_NE(sink->text.find("Packet type bogus is not recognized."), std::string::npos) << sink->text;
}

TEST_F(PublicKeySubsystem, VersionZeroClosesTheChannelWithAProtocolError)
{
    Login({{"publickey", "/usr/bin/python3 {dir}/pk_server {dir}/publickeys {dir}/replies"}});
    sshd->dir().Write("replies", twtest::FuzzRegressionInput("publickey_replies", "version-zero"), 0644);
    channel->Open();
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->ended; }, 15000)) << c->Lines();
    EXPECT_EQ(sink->events, (std::vector<std::string>{"closed"}));
    EXPECT_EQ(sink->code, 0xE1100081u);
    EXPECT_NE(sink->text.find("Disconnecting publickey assistant"), std::string::npos) << sink->text;
}

TEST_F(PublicKeySubsystem, AServerOfAnotherMakerIsRefused)
{
    Login({{"publickey@othermaker.example", "/usr/bin/python3 {dir}/pk_server {dir}/publickeys"}});
    channel->Open();
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->ended; }, 15000)) << c->Lines();
    EXPECT_EQ(sink->events.back(), "start failed");
    EXPECT_EQ(sink->code, 0xE110005Au);
    EXPECT_NE(sink->text.find("Unable to open the subsystem for publickey assistant."), std::string::npos)
        << sink->text;
}

TEST(PublicKeyStatusText, CodesOneToSixHaveTheirTexts)
{
    struct Case {
        uint32_t status;
        const wchar_t* description;
        uint32_t code;
        const char* text;
    } cases[] = {
        {0, L"", 0, ""},
        {1, L"", 0xE11000D4, "access was denied"},
        {4, L"", 0xE11000D6, "The public key was not found on the server."},
        {6, L"", 0xE11000D8, "No further information available from server."},
        {6, L"disk on fire", 0xE11000D8, "disk on fire"},
        {7, L"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        VReportMessageParams message;
        PublicKeyStatusMessage(c.status, c.description, message);
        EXPECT_EQ(message.GetCode(), c.code);
        if (c.code) {
            EXPECT_NE(std::string(message.GetText()).find(c.text), std::string::npos) << message.GetText();
        }
    }
}

TEST(PublicKeyFileForUpload, FilesThatHoldNoKeyAreNamed)
{
    sshtest::StartTransportRuntime();
    twtest::TempDir dir("tw-upload");
    std::string text = dir.Write("notes.txt", "not a key at all\n");
    struct Case {
        std::string path;
        uint32_t code;
    } cases[] = {{dir.File("missing.pub"), 0xE11000D1}, {text, 0xE11000D1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        VReportMessageParams message;
        std::unique_ptr<PublicKey> key(LoadPublicKeyFile(c.path.c_str(), false, message));
        EXPECT_FALSE(key);
        EXPECT_EQ(message.GetCode(), c.code);
        EXPECT_NE(std::string(message.GetText()).find(c.path), std::string::npos) << message.GetText();
    }
}

}  // namespace
