// The settings the public-key upload logs in with: copied once from the
// session, password only, "none" compression always offered, nothing saved.
#include <gtest/gtest.h>

#include "connection/connection_test_support.h"
#include "support/case_names.h"
#include "connection/prompts/password_ui.h"
#include "options/key_tools/upload_session_config.h"

using SSH2::UploadPublicKeySessionConfig;

namespace {

// One compression list as the session has it, and the list the upload login should offer for it.
struct CompressionCase {
    const char* name;
    const char* list;
    const char* offered;
};
// GoogleTest finds this through the argument's namespace and prints the case name in a failure,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const CompressionCase& c, std::ostream* os) { *os << c.name; }

class UploadCompression : public ::testing::TestWithParam<CompressionCase> {};

// "none" is added at the end only if the list doesn't have it yet. So "zlib" becomes "zlib,none",
// while "none,zlib" comes back as it is, with the session's order of preference kept.
TEST_P(UploadCompression, AlwaysOffersNone)
{
    const CompressionCase& c = GetParam();
    EXPECT_STREQ(UploadPublicKeySessionConfig::WithNoCompression(VString(c.list)).GetString(), c.offered);
}

// The lambda at the end makes the case name part of the test name. GoogleTest allows only letters,
// digits and underscores there and wants each name once, so a new case needs a unique name such as
// "zlib_none".
INSTANTIATE_TEST_SUITE_P(Lists, UploadCompression,
                         ::testing::Values(CompressionCase{"zlib", "zlib", "zlib,none"},
                                           CompressionCase{"zlib_none", "zlib,none", "zlib,none"},
                                           CompressionCase{"none", "none", "none"},
                                           CompressionCase{"none_first", "none,zlib", "none,zlib"},
                                           // Not ",none": an empty list has no empty item.
                                           CompressionCase{"empty", "", "none"}),
                         [](const ::testing::TestParamInfo<CompressionCase>& info) { return std::string(info.param.name); });

// A session's method list, the mode of the login, and the list that should result. With
// passwordChange false the login is a plain upload, with true it is one that changes the password.
struct MethodCase {
    const char* name;
    const char* session;
    bool passwordChange;
    const char* methods;
};
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class UploadMethods : public ::testing::TestWithParam<MethodCase> {};

// An upload ignores the session's list and answers "password", even for a session that has only
// "publickey". A password change keeps the list but moves password to the front:
// "publickey,password,keyboard-interactive" becomes "password,publickey,keyboard-interactive",
// with the other methods in their old order.
TEST_P(UploadMethods, PasswordFirstAndOnlyInUploadMode)
{
    const MethodCase& c = GetParam();
    EXPECT_STREQ(UploadPublicKeySessionConfig::UploadMethods(VString(c.session), c.passwordChange).GetString(),
                 c.methods);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, UploadMethods,
    ::testing::Values(MethodCase{"upload_any_list", "publickey,password,keyboard-interactive", false, "password"},
                      MethodCase{"upload_without_password", "publickey", false, "password"},
                      MethodCase{"change_moves_password_first", "publickey,password,keyboard-interactive", true,
                                 "password,publickey,keyboard-interactive"},
                      // Exact comparison: another spelling is another method.
                      MethodCase{"change_exact_names", "Password,gssapi", true, "password,Password,gssapi"},
                      MethodCase{"change_empty", "", true, "password"}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

// Loads a real saved session and hands out its transport side, from which the tests build their
// snapshots.
class UploadSnapshot : public ::testing::Test {
protected:
    // The compression list is set to "zlib" alone, so a "none" in the snapshot's answer must have
    // been added by the snapshot.
    SFTPConfig* Load(const char* methods = "publickey,password,keyboard-interactive")
    {
        return saved.Load(2222, "alice", methods, [](VProfileKey& key) {
            key.SetString("Compression List", VString("zlib"));
        });
    }
    // Asks the config for its transport interface through its ISSH2ConnectConfig base. The tests
    // pass the raw pointer straight to the snapshot's constructor and don't release it.
    SSH2::ITransportConfig* Transport(SFTPConfig* config)
    {
        return QueryHeldInterface<SSH2::ITransportConfig>(static_cast<ISSH2ConnectConfig*>(config),
                                                          SSH2::IID_ITransportConfig);
    }
    conntest::SavedSession saved;
};

// Builds two snapshots of the same session, one for each mode. Only the method list and the answer
// about a requested change differ between them; the host, user, password and compression are the
// same.
TEST_F(UploadSnapshot, CopiesTheSessionAndAnswersAsAnUploadLogin)
{
    SFTPConfig* config = Load();
    // Set before the snapshots are built, since they copy the session when they are constructed.
    config->SetPassword("saved-secret");
    for (bool change : {false, true}) {
        SCOPED_TRACE(change);
        VUnknownPointer<UploadPublicKeySessionConfig> snapshot(new UploadPublicKeySessionConfig(Transport(config), change));
        VString host, out, in;
        uint16_t port = 0;
        int level = 0;
        snapshot->GetHostAndPort(&host, &port);
        EXPECT_STREQ(host.GetString(), "127.0.0.1");
        EXPECT_EQ(port, 2222);
        // Both outputs are optional. This call has nothing to compare and only has to return
        // without writing through the null pointers.
        snapshot->GetHostAndPort(nullptr, nullptr);
        snapshot->GetCompressionAlgorithms(&out, &in, &level);
        EXPECT_STREQ(out.GetString(), "zlib,none");
        EXPECT_STREQ(in.GetString(), "zlib,none");

        VUnknownPointer<IAuthenticationConfig> auth;
        ASSERT_EQ(snapshot->QueryInterface(IID_IAuthenticationConfig, auth.ReceiveVoid()), S_OK);
        EXPECT_STREQ(auth->GetAuthenticationMethods().GetString(),
                     change ? "password,publickey,keyboard-interactive" : "password");
        EXPECT_STREQ(auth->GetUserName(false).GetString(), "alice");
        EXPECT_TRUE(auth->GetUserName(false).IsSecure());
        EXPECT_STREQ(auth->GetPassword().GetString(), "saved-secret");
        EXPECT_TRUE(auth->HasSavedPassword());
        // In both modes the user name is fixed and the password may not be saved, although the
        // session's saved one is offered.
        EXPECT_FALSE(auth->CanChangeUserName());
        EXPECT_FALSE(auth->IsPasswordSavingAllowed());
        EXPECT_FALSE(auth->IsHostNameUnset());
        EXPECT_FALSE(auth->GetAcceptHostKeys());
        EXPECT_TRUE(auth->GetPadPasswordPackets());
        EXPECT_EQ(auth->IsPasswordChangeRequested(), change);
        // One method: nothing comes after password.
        if (!change) {
            EXPECT_FALSE(auth->HasMethodsAfter("password"));
        }

        VUnknownPointer<SSH2::IDiffieHellmanGroupExchange> groups;
        EXPECT_EQ(snapshot->QueryInterface(SSH2::IID_IDiffieHellmanGroupExchange, groups.ReceiveVoid()), S_OK);
        EXPECT_TRUE(groups);
        for (const IID* refused : {&SSH2::IID_ITransportConfig, &IID_ISSH2ConnectConfig, &IID_IParentable}) {
            // Starts as a non-null value, so the null check proves that the refused query cleared
            // it. This variable hides the VString of the same name above.
            void* out = reinterpret_cast<void*>(1);
            EXPECT_EQ(snapshot->QueryInterface(*refused, &out), 0x80004002u);
            EXPECT_EQ(out, nullptr);
        }
    }
}

// Changes the user name, password and identity file on the snapshot, then saves the session again.
// The saved text has to equal the text read before the snapshot existed.
TEST_F(UploadSnapshot, NothingTheLoginSetsReachesTheSession)
{
    SFTPConfig* config = Load();
    std::string before = saved.SaveAndRead();
    {
        VUnknownPointer<UploadPublicKeySessionConfig> snapshot(new UploadPublicKeySessionConfig(Transport(config), false));
        snapshot->SetUserName("mallory", true);
        snapshot->SetPassword("typed");
        snapshot->SetIdentityFile("/tmp/other-key");
        EXPECT_STREQ(snapshot->GetUserName(true).GetString(), "mallory");
        EXPECT_STREQ(snapshot->GetIdentityFile().GetString(), "");
        // Later edits of the session are not seen either.
        config->SetHostName("elsewhere.example");
        EXPECT_STREQ(snapshot->GetHostName().GetString(), "127.0.0.1");
        // Put back because the test itself changed it. Otherwise "elsewhere.example" would be
        // saved, and the comparison at the end would fail for a reason that has nothing to do with
        // the snapshot.
        config->SetHostName("127.0.0.1");
    }
    EXPECT_STREQ(config->GetUserName(false).GetString(), "alice");
    EXPECT_EQ(saved.SaveAndRead(), before);
}

// The password prompt tells the snapshot when the server took a new password.
TEST_F(UploadSnapshot, ThePasswordPromptReportsAnAcceptedChange)
{
    SFTPConfig* config = Load();
    VUnknownPointer<UploadPublicKeySessionConfig> snapshot(new UploadPublicKeySessionConfig(Transport(config), true));
    // The prompt knows the snapshot only as an IAuthenticationConfig, so its report has to travel
    // through that interface.
    VUnknownPointer<PasswordUI> prompt(new PasswordUI(static_cast<IAuthenticationConfig*>(snapshot.Get())));
    EXPECT_FALSE(snapshot->WasPasswordChanged());
    // An accepted password alone isn't a change. The flag is set only by the OnPasswordChanged
    // call that follows.
    prompt->OnPasswordAccepted();
    EXPECT_FALSE(snapshot->WasPasswordChanged());
    prompt->OnPasswordChanged();
    EXPECT_TRUE(snapshot->WasPasswordChanged());
}

// A session without authentication settings: the login cannot start.
TEST(UploadSnapshotWithoutAuthentication, OffersNeitherAuthenticationNorGroups)
{
    // A session with nothing but the transport interface, so a snapshot built from it finds no
    // authentication settings to copy. The getters with empty bodies leave the caller's strings as
    // they were.
    class TransportOnly : public VUnknown<SSH2::ITransportConfig> {
    public:
        void GetHostAndPort(VString* host, uint16_t* port) override
        {
            // Either output may be null, so each is written only if the caller gave one.
            if (host)
                *host = "h.example";
            if (port)
                *port = 22;
        }
        void GetHostKeyDatabaseLocations(VString*) override {}
        void GetKexAlgorithms(VString*) override {}
        void GetHostKeyAlgorithms(VString*) override {}
        bool PreferKnownHostKeys() override { return true; }
        void DeprecateDss() override {}
        void GetCipherAlgorithms(VString*, VString*) override {}
        void GetMacAlgorithms(VString*, VString*) override {}
        void GetCompressionAlgorithms(VString* first, VString* second, int*) override
        {
            if (first)
                *first = "";
            if (second)
                *second = "";
        }
        bool BeforeHostKeySearch() override { return true; }
    };
    VUnknownPointer<TransportOnly> session(new TransportOnly);
    VUnknownPointer<UploadPublicKeySessionConfig> snapshot(new UploadPublicKeySessionConfig(session.Get(), false));
    void* out = nullptr;
    EXPECT_EQ(snapshot->QueryInterface(IID_IAuthenticationConfig, &out), E_NOINTERFACE);
    EXPECT_EQ(snapshot->QueryInterface(SSH2::IID_IDiffieHellmanGroupExchange, &out), E_NOINTERFACE);
    EXPECT_STREQ(snapshot->GetAuthenticationMethods().GetString(), "");
    VString first;
    snapshot->GetCompressionAlgorithms(&first, nullptr, nullptr);
    EXPECT_STREQ(first.GetString(), "none");
    // Both start at 7, so the zeros below show that GetSizes wrote them and didn't just leave its
    // outputs alone.
    uint32_t minimum = 7, preferred = 7;
    snapshot->GetSizes(&minimum, &preferred);
    EXPECT_EQ(minimum, 0u);
    EXPECT_EQ(preferred, 0u);
}

}  // namespace
