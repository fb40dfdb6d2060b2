// File types made on the global options' "File Types" page decide how an
// FTP upload to a live vsftpd goes: a ".txt" type set to ASCII and a ".bin"
// type set to Binary, two files with LF line ends; vsftpd stores uploads as
// received, so the text file arrives with CR LF and the other unchanged.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../../config/model/test_protocols.h"
#include "../../engine/transfer/transfer_harness.h"
#include "config/model/file_types.h"
#include "engine/ftp/ftp_connection.h"
#include "foundation/runtime/resolver.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"
#include "ui/common/widgets/icon_manager.h"
#include "ui/config/file_type_support.h"
#include "ui/config/global_options/file_types_page.h"
#include "ui/config/session_options/file_type_editor.h"
#include "ui/config/session_options/session_options_support.h"

namespace {

using twtest::PathItem;

class TypesApp : public twtest::EngineTestApp {
public:
    VFileTypeManager* GetFileTypeManager() override { return &types; }
    VFileTypeManager types;
};

// "&New..." on the page, the editor answered as a user answers it.
void AddTypeOnPage(QWidget& page, const char* name, const char* extension, const char* transfer)
{
    twtest::ModalWatch editor([&](QDialog* modal) {
        auto* d = qobject_cast<EditFileTypesDialog*>(modal);
        if (!d)
            return;
        auto* description = d->findChild<QLineEdit*>("peditTypeName");
        description->selectAll();
        description->insert(name);
        twtest::TypeInPlace(*d, "plistExtensions", "pbtnAddExt", extension, Qt::Key_Return);
        twtest::Choose(d->findChild<QComboBox*>("pcomboTransferType"), transfer);
        d->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    page.findChild<QPushButton*>("pbtnAdd")->click();
    twtest::Settle();
}

class FileTypesUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        if (!GetDeferredProcedureDispatcher())
            CreateDeferredProcedureDispatcher();
        m_app = VUnknownPointer<TypesApp>(new TypesApp);
        SetApp(m_app);
        TW_START_PEER_OR_SKIP(m_peer);
        if (!GetProcessResolver())
            StartProcessResolver();
        m_app->GetGlobalConfig()->SetFlag("Auto Save Options", false);
        twtest::RegisterFileClientProtocols();
        RegisterFtpConnections();
        m_id = twtest::AddFtpSession(m_peer, "Work/vsftpd", nullptr, true);
        ASSERT_NE(m_id, 0u);
        m_remote = m_peer.home() + "/types-" + std::to_string(getpid());
        twtest::RemoveTree(m_remote);
        mkdir(m_remote.c_str(), 0777);
        if (struct passwd* account = getpwnam(m_peer.user().c_str()))
            chown(m_remote.c_str(), account->pw_uid, account->pw_gid);
    }
    void TearDown() override
    {
        if (!m_remote.empty())
            twtest::RemoveTree(m_remote);
        while (m_id && GetSessionCache()->GetUseCount(m_id) > 0)
            GetSessionCache()->Release(m_id);
        twtest::UnregisterProtocols();
        SetApp(nullptr);
    }

    twtest::VsftpdPeer m_peer;
    VUnknownPointer<TypesApp> m_app;
    uint32_t m_id = 0;
    std::string m_remote;
    twtest::TempDir m_local{"types_upload"};
};

TEST_F(FileTypesUpload, AnAsciiTypeGoesAsTextABinaryTypeUnchanged)
{
    {
        VIconManager icons(&m_app->types);
        bool changed = false;
        GlobalFileTypesPage page(&m_app->types, &icons, &changed);
        page.show();
        AddTypeOnPage(page, "Text", ".txt", "ASCII");
        AddTypeOnPage(page, "Data", "*.bin", "Binary");
        ASSERT_EQ(m_app->types.GetCount(), 2);
    }
    const std::string lines = "one\ntwo\nthree\n";
    for (const char* name : {"notes.txt", "blob.bin"}) {
        SCOPED_TRACE(name);
        twtest::WriteFile(m_local.File(name), lines);
        FileObjectList sources{PathItem(m_local.File(name), FileAttributes::kRegularFile)};
        FileObjectList destinations{PathItem(m_remote, FileAttributes::kFolder)};
        TransferRequest request(0, sources, m_id, destinations, 0);
        request.existingFileAction = 1;
        twtest::RecordingTransferSink sink;
        twtest::RunTransfer(request, sink, 60000);
        ASSERT_EQ(sink.result, 0u) << sink.Log();
    }
    EXPECT_EQ(twtest::ReadFileContents(m_remote + "/notes.txt"), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(twtest::ReadFileContents(m_remote + "/blob.bin"), lines);
}

}  // namespace
