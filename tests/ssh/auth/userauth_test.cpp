// The user-authentication service with its password and
// keyboard-interactive methods, over a scripted transport.
#include <gtest/gtest.h>

#include "ssh/channels/connection_service.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/library_startup.h"
#include "fake_kex_transport.h"
#include "fake_packet_pump.h"
#include "scripted_auth_ui.h"
#include "support/other_thread.h"
#include "support/process.h"
#include "support/temp_dir.h"

using namespace SSH2;
using sshtest::AuthScript;
using sshtest::FakePacketPump;
using sshtest::Msg;
using sshtest::Sent;

namespace {

class UserAuthTest : public ::testing::Test {
protected:
    void Begin()
    {
        pump = new FakePacketPump;
        sink = new sshtest::ScriptedUISource(script);
        pump->transportSink = sink;
        VUnknownPointer<Service> service(CreateAuthenticationService("ssh-userauth", pump));
        pump->SetService(service);
        service->Start();
    }
    void TearDown() override
    {
        if (!pump)
            return;
        if (VUnknownPointer<Service> service{pump->GetService()})
            service->OnTransportClosed(nullptr);
        pump->SetService(nullptr);
        pump.Reset();
        sink.Reset();
    }

    // The method named by each request sent since the last call.
    std::vector<std::string> Requests()
    {
        std::vector<std::string> methods;
        for (Sent& s : pump->Take()) {
            if (s.Type() != 50) {
                methods.push_back("#" + std::to_string(s.Type()));
                continue;
            }
            s.Str();
            s.Str();
            methods.push_back(s.Str());
        }
        return methods;
    }

    void Failure(const std::string& methods, bool partial = false)
    {
        Msg m(51);
        m.Str(methods).Bool(partial);
        EXPECT_TRUE(pump->Deliver(m));
    }
    void Success()
    {
        Msg m(52);
        EXPECT_TRUE(pump->Deliver(m));
    }
    void CloseTransport()
    {
        VUnknownPointer<Service> service(pump->GetService());
        service->OnTransportClosed(nullptr);
    }

    AuthScript script;
    VUnknownPointer<FakePacketPump> pump;
    VUnknownPointer<sshtest::ScriptedUISource> sink;
};

TEST_F(UserAuthTest, NoneFirstThenConfiguredOrderAmongListedMethods)
{
    script.methods = "publickey,password";
    script.passwords = {L"pw"};
    Begin();
    EXPECT_EQ(Requests(), std::vector<std::string>{"none"});
    EXPECT_TRUE(pump->HasLine("SENT : USERAUTH_REQUEST [none]"));
    Failure("password,publickey");
    EXPECT_EQ(script.methodsAsked, (std::vector<std::string>{"publickey", "password"}));
    EXPECT_EQ(Requests(), std::vector<std::string>{"password"});
    EXPECT_TRUE(pump->HasLine("RECV : USERAUTH_FAILURE, continuations [password,publickey]"));
}

TEST_F(UserAuthTest, SuccessForNoneInstallsTheConnectionServiceWithoutAMethod)
{
    Begin();
    Requests();
    Success();
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(script.authenticated, 0);
    EXPECT_EQ(pump->compressionStarted, 1);
    VUnknownPointer<ConnectionService> running(GetConnectionService(pump));
    EXPECT_NE(running, nullptr);
    running.Reset();
    EXPECT_TRUE(pump->HasLine("RECV : AUTH_SUCCESS"));
}

TEST_F(UserAuthTest, WrongPasswordReachesThePromptAndARetrySucceeds)
{
    script.passwords = {L"wrong", L"right"};
    Begin();
    Requests();
    Failure("password");
    Failure("password,keyboard-interactive");
    EXPECT_EQ(Requests(), (std::vector<std::string>{"password", "password"}));
    EXPECT_EQ(script.passwordStatuses, (std::vector<uint32_t>{0, 0xE1100020}));
    Success();
    EXPECT_EQ(script.accepted, 1);
    EXPECT_EQ(script.authenticated, 1);
    EXPECT_TRUE(pump->HasLine("SENT : USERAUTH_REQUEST [password]"));
}

TEST_F(UserAuthTest, PasswordFailuresByNameList)
{
    struct Case {
        const char* list;
        uint32_t status;
        bool disconnects;
    } cases[] = {
        {"publickey", 0xE1100048, true},
        {"", 0xE1100020, false},
        {"publickey,password", 0xE1100020, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        TearDown();
        script = AuthScript();
        script.passwords = {L"a", L"b"};
        Begin();
        Failure("password");
        Failure(c.list);
        ASSERT_EQ(script.passwordStatuses.size(), 2u);
        EXPECT_EQ(script.passwordStatuses[1], c.status);
        EXPECT_EQ(!pump->disconnects.empty(), c.disconnects);
        if (c.disconnects) {
            EXPECT_EQ(pump->disconnects[0].reason, 14u);
            EXPECT_EQ(pump->disconnects[0].code, 0xE1100039u);
        }
    }
}

TEST_F(UserAuthTest, ShortPasswordsArePaddedToOneLengthAndMasked)
{
    struct Case {
        size_t length;
        unsigned padding;
    } cases[] = {{5, 27}, {31, 1}, {32, 0}, {40, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TearDown();
        script = AuthScript();
        script.passwords = {std::wstring(c.length, L'p')};
        Begin();
        pump->paddingRequests.clear();
        pump->dumps.clear();
        pump->packetSecure.clear();
        Failure("password");
        ASSERT_EQ(pump->paddingRequests.size(), 1u);
        EXPECT_EQ(pump->paddingRequests[0], c.padding);
        EXPECT_TRUE(pump->packetSecure[0]);
        EXPECT_EQ(pump->dumps[0].find("ppppp"), std::string::npos);
        EXPECT_NE(pump->dumps[0].find("XXXXXXXX"), std::string::npos);
    }
}

TEST_F(UserAuthTest, PasswordChangeRequestsCarryTheirStatuses)
{
    script.passwords = {L"old"};
    script.newPassword = L"new-one";
    script.maxChanges = 3;
    Begin();
    Failure("password");
    pump->Take();
    // No language tag: still accepted.
    Msg first(60);
    first.Str("Password expired");
    pump->Deliver(first);
    std::vector<Sent> out = pump->Take();
    ASSERT_EQ(out.size(), 1u);
    out[0].Str();
    out[0].Str();
    EXPECT_EQ(out[0].Str(), "password");
    EXPECT_TRUE(out[0].Bool());
    EXPECT_EQ(out[0].Str(), "old");
    EXPECT_EQ(out[0].Str(), "new-one");
    Msg again(60);
    again.Str("Too short").Str("en");
    pump->Deliver(again);
    Failure("password");
    EXPECT_EQ(script.changeStatuses, (std::vector<uint32_t>{0, 0xE1100022, 0xE1100021}));
    EXPECT_EQ(script.changePrompts, (std::vector<std::wstring>{L"Password expired", L"Too short", L"Too short"}));
    EXPECT_TRUE(pump->HasLine("SENT : USERAUTH_REQUEST [password-change-request]"));
}

// Only a success that answered a password change says the password changed.
TEST_F(UserAuthTest, ASuccessTellsWhetherItAnsweredAPasswordChange)
{
    for (bool change : {false, true}) {
        SCOPED_TRACE(change);
        TearDown();
        script = AuthScript();
        script.passwords = {L"old"};
        script.newPassword = L"new-one";
        script.maxChanges = 1;
        Begin();
        Failure("password");
        if (change) {
            Msg request(60);
            request.Str("Password expired").Str("en");
            pump->Deliver(request);
        }
        Success();
        EXPECT_EQ(script.accepted, 1);
        EXPECT_EQ(script.changed, change ? 1 : 0);
    }
}

TEST_F(UserAuthTest, PartialSuccessBlanksTheMethodAndSelectsAgain)
{
    script.methods = "password,keyboard-interactive";
    script.passwords = {L"pw"};
    Begin();
    Failure("password,keyboard-interactive");
    Failure("keyboard-interactive,password", true);
    EXPECT_EQ(script.accepted, 1);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"none", "password", "keyboard-interactive"}));
    EXPECT_TRUE(pump->HasLine("RECV : USERAUTH_FAILURE<partial>, continuations [keyboard-interactive,password]"));
}

TEST_F(UserAuthTest, ProtocolFaultsDisconnect)
{
    struct Case {
        const char* name;
        unsigned char type;
        std::string body;
        uint32_t reason, code;
    } cases[] = {
        {"request from the server", 50, "", 2, 0xE1100038},
        {"truncated failure", 51, std::string("\0\0\0\x09pass", 8), 2, 0xE1100037},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        script = AuthScript();
        Begin();
        Msg m(c.type);
        m.Raw(c.body);
        EXPECT_TRUE(pump->Deliver(m));
        ASSERT_EQ(pump->disconnects.size(), 1u);
        EXPECT_EQ(pump->disconnects[0].reason, c.reason);
        EXPECT_EQ(pump->disconnects[0].code, c.code);
        EXPECT_TRUE(script.methodsAsked.empty());
    }
}

TEST_F(UserAuthTest, OnlyNonEmptyBannersAreShown)
{
    Begin();
    for (const char* text : {"", "Authorised use only\r\n"}) {
        Msg m(53);
        m.Str(text).Str("en");
        pump->Deliver(m);
    }
    EXPECT_EQ(script.banners, std::vector<std::string>{"Authorised use only\r\n"});
}

TEST_F(UserAuthTest, KeyboardInteractiveAnswersEachPromptSet)
{
    script.methods = "keyboard-interactive";
    script.answers = {L"secret", L"1234"};
    script.retries = 1;
    Begin();
    Failure("keyboard-interactive");
    std::vector<Sent> out = pump->Take();
    ASSERT_EQ(out.size(), 2u);
    out[1].Str();
    out[1].Str();
    EXPECT_EQ(out[1].Str(), "keyboard-interactive");
    EXPECT_EQ(out[1].Str(), "en-US");
    EXPECT_EQ(out[1].Str(), "");

    Msg info(60);
    info.Str("PAM").Str("").Str("en").U32(2).Str("Pass\x07word: ").Bool(false).Str("PIN: ").Bool(true);
    pump->Deliver(info);
    Msg none(60);
    none.Str("").Str("").Str("").U32(0);
    pump->Deliver(none);
    EXPECT_EQ(script.promptTexts, (std::vector<std::wstring>{L"Pass word: ", L"PIN: "}));
    EXPECT_EQ(script.promptEchoes, (std::vector<bool>{false, true}));
    EXPECT_EQ(script.promptNames.size(), 2u);
    out = pump->Take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].Type(), 61);
    EXPECT_EQ(out[0].U32(), 2u);
    EXPECT_EQ(out[0].Str(), "secret");
    EXPECT_EQ(out[0].Str(), "1234");
    EXPECT_EQ(out[1].U32(), 0u);
    const std::string& dump = pump->dumps[pump->dumps.size() - 2];
    EXPECT_NE(dump.find("58 58 58 58 58 58"), std::string::npos);
    EXPECT_EQ(dump.find("73 65 63 72"), std::string::npos);
    EXPECT_EQ(dump.find("31 32 33 34"), std::string::npos);

    // A failure goes back to the prompt, which tries once more.
    Failure("keyboard-interactive");
    EXPECT_EQ(script.userNameStatuses, (std::vector<uint32_t>{0, 0xE110007F}));
    EXPECT_EQ(Requests(), std::vector<std::string>{"keyboard-interactive"});

    Msg truncated(60);
    truncated.Str("PAM").Str("").Str("en").U32(3).Str("only one").Bool(false);
    pump->Deliver(truncated);
    ASSERT_EQ(pump->disconnects.size(), 1u);
    EXPECT_EQ(pump->disconnects[0].reason, 2u);
    EXPECT_EQ(script.promptNames.size(), 2u);
}

std::string Frame(const std::string& s)
{
    uint32_t n = (uint32_t)s.size();
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + s;
}

TEST_F(UserAuthTest, PublicKeyAnswersThatEndTheKeyReachThePrompt)
{
    VReportMessageParams started;
    SSH2::Initialize(&started);  // the key-file readers
    twtest::TempDir dir("tw-pk-unit");
    std::string key = dir.File("id");
    ASSERT_EQ(twtest::RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}).exitCode, 0);
    struct Case {
        const char* name;
        bool pkOk;  // else a failure listing only "password"
        uint32_t status;
    } cases[] = {
        {"PK_OK for another key", true, 0xE110001C},
        {"no publickey method at the server", false, 0xE1100049},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        script = AuthScript();
        script.methods = "publickey";
        script.identities = {key};
        script.hasIdentityFile = true;
        Begin();
        pump->capabilities = 0x4 | 0x200;
        Failure("publickey");
        std::vector<Sent> out = pump->Take();
        ASSERT_EQ(out.size(), 2u);
        out[1].Str();
        out[1].Str();
        EXPECT_EQ(out[1].Str(), "publickey");
        EXPECT_FALSE(out[1].Bool());
        EXPECT_EQ(out[1].Str(), "ssh-ed25519");
        if (c.pkOk) {
            Msg other(60);
            other.Str("ssh-ed25519").Str(Frame("ssh-ed25519") + Frame(std::string(32, 'k')));
            EXPECT_TRUE(pump->Deliver(other));
        } else {
            Failure("password");
        }
        // No signed request follows; the prompt hears why.
        EXPECT_TRUE(pump->Take().empty());
        ASSERT_EQ(script.userNameStatuses.size(), 2u);
        EXPECT_EQ(script.userNameStatuses[1], c.status);
    }
}

TEST_F(UserAuthTest, KeyWithExponentThreeIsQueriedOnlyWhenTheUserConfirms)
{
    VReportMessageParams started;
    SSH2::Initialize(&started);
    twtest::TempDir dir("tw-pk-e3");
    std::string key = dir.File("e3.pem");
    ASSERT_EQ(twtest::RunProcess({"openssl", "genrsa", "-3", "-traditional", "-out", key, "1024"}).exitCode, 0);
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        TearDown();
        script = AuthScript();
        script.methods = "publickey";
        script.identities = {key};
        script.hasIdentityFile = true;
        script.confirmWarnings = confirm;
        Begin();
        Requests();
        Failure("publickey");
        EXPECT_EQ(script.warnings, std::vector<uint32_t>{0xA1100015});
        if (confirm) {
            EXPECT_EQ(Requests(), std::vector<std::string>{"publickey"});
        } else {
            EXPECT_TRUE(Requests().empty());
            // The skipped key was the file's only one.
            EXPECT_EQ(script.identityStatuses, (std::vector<uint32_t>{0, 0x61100076}));
        }
    }
}

TEST_F(UserAuthTest, DeprecatedGssapiIsRefusedUnlessAllowedAndTheNextMethodRuns)
{
    script.methods = "gssapi,password";
    script.passwords = {L"pw"};
    Begin();
    Requests();
    Failure("gssapi,password");
    EXPECT_EQ(script.gssapiFailures, std::vector<uint32_t>{0xE11000A8});
    // Nothing goes to the server for the refused method.
    EXPECT_EQ(Requests(), std::vector<std::string>{"password"});
}

TEST_F(UserAuthTest, CancelDisconnectsAsCancelledByTheUser)
{
    Begin();
    VUnknownPointer<Service> service(pump->GetService());
    dynamic_cast<IAuthenticator*>(service.Get())->Cancel();
    service.Reset();
    ASSERT_EQ(pump->disconnects.size(), 1u);
    EXPECT_EQ(pump->disconnects[0].reason, 13u);
    EXPECT_EQ(pump->disconnects[0].code, 0xE110003Au);
}

// A prompt may wait on the user-interface thread, which calls back into the
// service and the method: no prompt call may be made with their locks held.
TEST_F(UserAuthTest, PromptsMayWaitOnAThreadThatCallsBackIn)
{
    struct Case {
        const char* name;
        std::string call;
        int skip;  // earlier calls of that name let through
        std::function<void()> drive;
    } cases[] = {
        {"refused password, asked again", "RequestPassword", 1,
         [this] { Failure("password"); Failure("password"); }},
        {"partial success", "OnPasswordAccepted", 0,
         [this] { Failure("password"); Failure("keyboard-interactive", true); }},
        {"success, method told", "OnPasswordAccepted", 0,
         [this] { Failure("password"); Success(); }},
        {"success, front end told", "OnAuthenticated", 0,
         [this] { Failure("password"); Success(); }},
        {"transport closed, method told", "AbortPrompt", 0,
         [this] { Failure("password"); CloseTransport(); }},
        {"transport closed, front end told", "AbortPrompts", 0,
         [this] { Failure("password"); CloseTransport(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        script = AuthScript();
        script.methods = "password,keyboard-interactive";
        script.passwords = {L"first", L"second"};
        Begin();
        // Held past the calls from the other thread, which a blocked call
        // would make after its callback has returned.
        VUnknownPointer<Service> running(pump->GetService());
        auto* service = static_cast<AuthenticationService*>(running.Get());
        twtest::OtherThreadCalls other;
        int seen = 0;
        std::vector<bool> returned;
        script.onCall = [&](const std::string& call, IAuthenticatorPassword* method) {
            if (call != c.call || seen++ < c.skip)
                return;
            if (method)
                method->AddRef();
            VUnknownPointer<IAuthenticatorPassword> held(method);
            returned.push_back(other.Run([service, held] {
                service->GetServerMethodsText();
                if (held)
                    held->SendPasswordChange(L"twtest", L"first", L"changed");
            }));
        };
        c.drive();
        script.onCall = nullptr;
        EXPECT_EQ(returned, std::vector<bool>{true});
    }
}

TEST(UserAuthAfterGssapiKex, FirstRequestIsSignedByTheKeyExchangeContext)
{
    for (bool micOk : {true, false}) {
        SCOPED_TRACE(micOk);
        AuthScript script;
        script.user = L"alice";
        VUnknownPointer<sshtest::FakeKexTransport> pump(new sshtest::FakeKexTransport);
        VUnknownPointer<sshtest::ScriptedUISource> sink(new sshtest::ScriptedUISource(script));
        pump->transportSink = sink;
        pump->context = new sshtest::FakeMicContext;
        pump->context->micOk = micOk;
        pump->SetSessionId("SESSION-ID");
        VUnknownPointer<Service> service(CreateAuthenticationService("ssh-userauth", pump));
        pump->SetService(service);
        service->Start();

        std::vector<Sent> out = pump->Take();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].Str(), "alice");
        EXPECT_EQ(out[0].Str(), "ssh-connection");
        if (micOk) {
            EXPECT_EQ(out[0].Str(), "gssapi-keyex");
            EXPECT_EQ(out[0].Str(), "MIC!");
            EXPECT_TRUE(pump->HasLine("SENT : USERAUTH_REQUEST [gssapi-keyex]"));
            EXPECT_EQ(pump->context->micsFreed, 1);
        } else {
            EXPECT_EQ(out[0].Str(), "none");
        }
        EXPECT_TRUE(out[0].AtEnd());
        // RFC 4462: session id as a string, then the request up to the method.
        std::string id("\0\0\0\x0aSESSION-ID", 14);
        std::string request = out[0].bytes;
        if (micOk)
            request = request.substr(0, request.size() - 8);
        else
            request = request.substr(0, request.size() - 8) + std::string("\0\0\0\x0cgssapi-keyex", 16);
        EXPECT_EQ(pump->context->signedBytes, id + request);

        service->OnTransportClosed(nullptr);
        service.Reset();
        pump->SetService(nullptr);
        pump.Reset();
    }
}

}  // namespace
