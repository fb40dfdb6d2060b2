// The check of a synchronize pair's folders against sshd: the local folder
// is made, the remote one made through the progress dialog or reached when
// there, and the answers point at the field to correct.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QPushButton>

#include <string>

#include "../../engine/sshd_site.h"
#include "portage/synchronize/synchronize_commands.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// Calls the folder check behind the synchronize dialogs directly, with a real sshd as the remote
// side. The check returns success or failure and, on failure, the field to correct and a message
// code through its output arguments. The fixture's cache carries the remote operation from one
// call to the next, so the tests also look at when that operation is kept, dropped or never made.
bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Constructed as the fixture's first member, so twtest::App() runs ahead of the rest.
struct WidgetsFirst {
    WidgetsFirst() { twtest::App(); }
};

class SynchronizeSettingsTest : public ::testing::Test {
protected:
    WidgetsFirst widgets_;
    void SetUp() override
    {
        if (!site_.Start())
            TW_SKIP_WITHOUT_PEER(site_.why());
        // The server session may run as another user, which must be able to make folders here.
        chmod(dir_.path().c_str(), 0777);
        config_ = site_.NewSessionConfig("SFTP");
    }
    void TearDown() override
    {
        // Releases the operation while the server still exists, then handles events for a moment
        // so that its shutdown can finish.
        cache_.operation.Reset();
        twtest::PumpUntil([] { return false; }, 100);
    }

    twtest::EngineAppScope scope_;
    twtest::SshdSite site_{scope_};
    twtest::TempDir dir_{"sync-settings"};
    VUnknownPointer<SessionConfig> config_;
    // Shared by the calls within one test; a new fixture, and so an empty cache, is made for each
    // test.
    RemoteOperationCache cache_;
};

TEST_F(SynchronizeSettingsTest, FoldersAreMadeOrReachedAndFailuresNameTheirField)
{
    struct Case {
        const char* name;
        std::string local, remote;
        bool ok;
        int field;
        uint32_t code;
    };
    // The order matters: the third case uses the paths that the second one made, and so takes the
    // branch where both folders exist.
    const Case cases[] = {
        {"an empty local path", "", dir_.File("r0"), false, kFieldLocalPath, kEmptyLocalPath},
        {"both missing", dir_.File("l1/deep"), dir_.File("r1/deeper"), true, -1, 0},
        {"both there", dir_.File("l1/deep"), dir_.File("r1/deeper"), true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VString remote = c.remote.c_str();
        // Starts at -1, the value a successful check has to leave in place.
        int field = -1;
        VReportMessageParams message(0);
        EXPECT_EQ(ValidateSynchronizeSettings(config_, cache_, c.local.c_str(), remote, field, message, nullptr),
                  c.ok);
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(message.GetCode(), c.code);
        if (c.ok) {
            EXPECT_TRUE(IsFolder(c.local));
            EXPECT_TRUE(IsFolder(c.remote));
        } else {
            // With an empty local path the check stops before it touches the remote side.
            EXPECT_FALSE(IsFolder(c.remote));
        }
    }
    // The same session keeps its operation.
    RemoteFileDialogOperation* kept = cache_.operation.Get();
    PrepareRemoteFileDialogOperation(config_, cache_, config_->GetSessionPath().GetString());
    EXPECT_EQ(cache_.operation.Get(), kept);
}

TEST_F(SynchronizeSettingsTest, CancellingTheConnectionGives125OnTheRemoteField)
{
    // Presses Cancel in the progress dialog as soon as it comes up, before the connection can
    // serve the check.
    twtest::ModalWatch watch([](QDialog* dialog) {
        if (auto* box = dialog->findChild<QDialogButtonBox*>("pbtnbox"))
            box->button(QDialogButtonBox::Cancel)->click();
    });
    VString remote = dir_.File("never").c_str();
    int field = -1;
    VReportMessageParams message(0);
    EXPECT_FALSE(ValidateSynchronizeSettings(config_, cache_, dir_.File("local").c_str(), remote, field, message,
                                             nullptr));
    EXPECT_EQ(field, kFieldRemotePath);
    EXPECT_EQ(message.GetCode(), kRemoteStatusCancelled);
    // A cancelled operation may not stay cached, or the next check would start from it.
    EXPECT_FALSE(cache_.operation);
}

TEST_F(SynchronizeSettingsTest, NoSessionGivesTheRemoteFieldWithoutAnOperation)
{
    // A null session is a valid input here: it fails on the remote field and leaves the cache
    // empty.
    VString remote = dir_.File("r").c_str();
    int field = -1;
    VReportMessageParams message(0);
    EXPECT_FALSE(ValidateSynchronizeSettings(nullptr, cache_, dir_.File("l").c_str(), remote, field, message,
                                             nullptr));
    EXPECT_EQ(field, kFieldRemotePath);
    EXPECT_FALSE(cache_.operation);
}

}  // namespace
