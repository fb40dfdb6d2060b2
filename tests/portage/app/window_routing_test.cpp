// The explorer windows' routing answers for Options > Use PGP For All
// Transfers: a session window offers it once its session names a PGP
// command, checks it by the session's flag, and its slot toggles that flag;
// the local window never offers it.
#include "portage/app/window_routing.h"

#include <gtest/gtest.h>

#include <QPointer>

#include "../documents/quiet_local_document.h"
#include "../explorer/explorer_test_host.h"
#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "../../engine/engine_test_app.h"
#include "portage/documents/remote_document.h"
#include "portage/explorer/explorer_tri_frame.h"
#include "protocols/modules/module_table.h"

namespace {

struct Answer {
    bool enabled;
    bool checked;
};

Answer AskPgp(ExplorerFrame* frame, FileSystemDocument* document)
{
    std::unique_ptr<ExplorerRouting> routing = ExplorerRouting::For(frame, document);
    Answer out{false, false};
    if (routing)
        out.enabled = routing->IsCommandEnabled(*FindCommandRoute("actionOptionsUsePgp"), &out.checked);
    return out;
}

TEST(WindowRouting, ThePgpOptionOfASessionWindowFollowsItsSession)
{
    twtest::EngineAppScope scope;
    twtest::ExplorerHost host;
    // The session cache takes only sessions of a loaded protocol.
    VReportMessageParams error;
    ASSERT_TRUE(LoadFileClientModules(error));
    VUnknownPointer<SessionConfig> config(new SessionConfig);
    config->SetSessionName("files");
    config->SetTransferProtocolName("SFTP");
    RemoteDocument document(nullptr, nullptr, config.Get());
    ASSERT_NE(document.GetSession(), nullptr);
    SessionConfig* session = document.GetSession()->GetConfig();
    QPointer<ExplorerTriFrame> window = NewExplorerTriFrame(&document, &host);

    Answer none = AskPgp(window, &document);
    EXPECT_FALSE(none.enabled);
    auto* upload = static_cast<VProfileEncryptedString*>(session->FindOption("PGP Upload Command V2"));
    ASSERT_NE(upload, nullptr);
    ASSERT_TRUE(EncryptWithConfigPassphrase(*upload, "gpg --encrypt"));
    Answer offered = AskPgp(window, &document);
    EXPECT_TRUE(offered.enabled);
    EXPECT_FALSE(offered.checked);
    for (bool on : {true, false}) {
        window->OnOptionsUsePgpForAllTransfers();
        EXPECT_EQ(session->UsesPgpForAllTransfers(), on);
        EXPECT_EQ(AskPgp(window, &document).checked, on);
    }
    delete window.data();
}

TEST(WindowRouting, TheLocalWindowHasNoPgpOption)
{
    twtest::EngineAppScope scope;
    twtest::ExplorerHost host;
    twtest::QuietLocalDocument local(nullptr, nullptr);
    QPointer<ExplorerFrame> window = NewExplorerFrame(&local, &host);
    EXPECT_FALSE(AskPgp(window, &local).enabled);
    delete window.data();
}

}  // namespace
