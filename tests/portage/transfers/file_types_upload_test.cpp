// File types made on the global options' "File Types" page decide how an
// FTP upload to a live vsftpd goes: a ".txt" type set to ASCII and a ".bin"
// type set to Binary, two files with LF line ends; vsftpd stores uploads as
// received, so the text file arrives with CR LF and the other unchanged.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "../../engine/transfer/transfer_harness.h"
#include "config/model/file_types.h"
#include "support/temp_dir.h"
#include "widgets/widgets/icon_manager.h"
#include "options/file_type_support.h"
#include "options/global_options/file_types_page.h"
#include "options/session_options/file_type_editor.h"
#include "options/session_options/session_options_support.h"
#include "vsftpd_transfer_fixture.h"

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

class FileTypesUpload : public twtest::VsftpdTransferTest<TypesApp> {
protected:
    FileTypesUpload() : VsftpdTransferTest("types") {}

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
