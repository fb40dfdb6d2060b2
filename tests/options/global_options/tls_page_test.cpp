// The file client's "TLS" page of the global options: the client
// certificate's path checked as a PKCS#12 file without a password each time
// the page is left, stored as typed, the chooser and the disabled "Create...".
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "support/tls_server_peer.h"
#include "options/global_options/global_options_support.h"
#include "options/global_options/tls_page.h"

namespace {

using namespace twtest;

// Checks the TLS page both inside a whole dialog and alone. The dialog tests hand RunGlobalDialog
// a callback that selects the page, types a path, leaves or presses OK, and copies out what it
// saw, so that the result, the message boxes and the stored path can be compared afterwards. The
// last test shows a bare page and answers its file chooser. The certificate files are made once
// for the suite and shared through static members, so a test must leave them as it found them.
const std::vector<QString> kTlsPath = {"File Transfer", "TLS"};
const char* const kNotValid = "The specified certificate is not valid.";

// Made once: an empty-password bundle, a bundle with a password, and a PEM
// certificate that is not a bundle.
class GlobalSslPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The && chain stops at the first step that fails, so made_ is true only when the signed
        // certificate and both bundles exist.
        certs_ = new TestCertificates;
        made_ = certs_->MakeSigned("client", "/CN=client", "") &&
                certs_->ExportPkcs12("client", certs_->folder() + "/open.p12", "") &&
                certs_->ExportPkcs12("client", certs_->folder() + "/locked.p12", "x");
    }
    static void TearDownTestSuite()
    {
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override
    {
        App();
        // The bodies name files that exist only when the set-up worked, so this is decided before
        // a body starts.
        if (!made_)
            TW_SKIP_WITHOUT_PEER("openssl could not make the certificates: " << certs_->why());
    }
    // Only joins the name to the folder and does not look for the file, which lets "none.p12"
    // stand for a missing one. It reads certs_, so it can be called only between the suite's
    // set-up and tear-down.
    static std::string File(const std::string& name) { return certs_->folder() + "/" + name; }

    static TestCertificates* certs_;
    static bool made_;
};
TestCertificates* GlobalSslPageTest::certs_ = nullptr;
bool GlobalSslPageTest::made_ = false;

TEST_F(GlobalSslPageTest, ThePathIsLoadedAsABundleWithoutAPasswordAndStoredAsTyped)
{
    struct {
        const char* name;
        std::string typed;
        const char* refusal;   // null: accepted
    } cases[] = {
        {"empty", "", nullptr},
        {"blanks_only", "   ", nullptr},
        {"open_bundle", File("open.p12"), nullptr},
        {"locked_bundle", File("locked.p12"), kNotValid},
        {"pem_not_a_bundle", certs_->Cert("client"), kNotValid},
        {"missing", File("none.p12"), nullptr},
        // Looked up with its blanks, so not found.
        {"trailing_blanks", File("open.p12") + "  ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These two rows are refused although their refusal is null: their message contains the
        // typed path, known only at run time, so it is built here. Typing <folder>/none.p12
        // expects "The file '<folder>/none.p12' was not found."
        bool missing = std::string(c.name) == "missing" || std::string(c.name) == "trailing_blanks";
        std::string refusal = missing ? "The file '" + c.typed + "' was not found." : c.refusal ? c.refusal : "";
        GlobalOptionsBed bed;
        // A value that no row types. It shows whether the entry was written, also for the empty
        // row, where an unset option would look the same as a stored empty path.
        bed.Global().SetText("Certificate Path", "/before.p12");
        std::vector<SeenBox> boxes;
        std::string focus, selected;
        int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kTlsPath);
            auto* edit = Widget<QLineEdit>(dialog, "peditPath");
            EXPECT_EQ(edit->text(), "/before.p12");
            Type(edit, c.typed);
            // Must exist before OK is pressed, because a box opened by the check waits for an
            // answer while PressOk is still running.
            MessageBoxWatch watch(QMessageBox::Ok);
            PressOk(dialog);
            Settle();
            boxes = watch.all();
            focus = dialog.focusWidget() ? dialog.focusWidget()->objectName().toStdString() : "";
            selected = edit->selectedText().toStdString();
        });
        if (refusal.empty()) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(bed.Global().GetText("Certificate Path").GetString(), c.typed);
            continue;
        }
        // The callback presses only OK, so a result other than 1 shows that OK did not close the
        // dialog.
        EXPECT_EQ(result, 2) << "the page was kept, then cancelled";
        // An assertion rather than an expectation, because boxes[0] is read next and must exist.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(BoxText(boxes[0]), refusal);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes[0].buttons, std::vector<QMessageBox::StandardButton>{QMessageBox::Ok});
        EXPECT_EQ(focus, "peditPath");
        EXPECT_EQ(selected, c.typed) << "the path is selected";
        EXPECT_EQ(bed.Global().GetText("Certificate Path").GetString(), std::string("/before.p12"));
    }
}

TEST_F(GlobalSslPageTest, TheStoredPathIsAPathValueAndIsCheckedAgainOnEachLeave)
{
    // The test deletes its file, so it works on a copy and leaves the shared open.p12 for the
    // other tests.
    std::string copy = File("copy.p12");
    ASSERT_EQ(0, system(("cp '" + File("open.p12") + "' '" + copy + "'").c_str()));
    GlobalOptionsBed bed;
    std::vector<SeenBox> second;
    int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kTlsPath);
        Type(Widget<QLineEdit>(dialog, "peditPath"), copy);
        Select(dialog, {"General"});
        EXPECT_EQ(CurrentText(dialog), "General") << "left at first";
        // The entry still holds the same text when the page is shown again. A refusal on the
        // second leave therefore proves that the file is checked anew, not just when the text
        // changes.
        unlink(copy.c_str());
        Select(dialog, kTlsPath);
        // Set after the first leave, so that second holds boxes of the second leave alone.
        MessageBoxWatch watch(QMessageBox::Ok);
        Select(dialog, {"General"});
        Settle();
        second = watch.all();
        EXPECT_EQ(CurrentText(dialog), "TLS") << "the page is kept";
        // An empty path is accepted without a file, which lets OK close a dialog that the missing
        // copy would keep open.
        Type(Widget<QLineEdit>(dialog, "peditPath"), "");
        PressOk(dialog);
    });
    EXPECT_EQ(result, 1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(BoxText(second[0]), "The file '" + copy + "' was not found.");
    // Stored when first left, then emptied.
    EXPECT_EQ(bed.Global().GetText("Certificate Path").GetString(), std::string(""));

    bed.Global().SetText("Certificate Path", File("open.p12").c_str());
    std::string file = bed.SaveAndRead();
    // The option is set as "Certificate Path" but saved under the name "Certificate Path V2", with
    // S: marking a text value.
    EXPECT_NE(file.find("S:\"Certificate Path V2\"=" + File("open.p12") + "\n"), std::string::npos) << file;
}

TEST_F(GlobalSslPageTest, TheBrowseOpensTheCertificateChooserAndCreateStaysDisabled)
{
    GlobalConfig config(nullptr, kProductFileClient);
    GlobalSslPage page(&config);
    page.show();
    auto* create = Widget<QPushButton>(page, "pbtnCertificateCreate");
    EXPECT_EQ(create->text(), "Create...");
    EXPECT_FALSE(create->isEnabled());
    // A disabled button ignores the click. It comes before the watch is set, so it has no part in
    // the count of choosers.
    QTest::mouseClick(create, Qt::LeftButton);
    std::string title;
    QStringList filters;
    bool open = false;
    int choosers = 0;
    // The callback runs while the click below is still waiting for the chooser to close, so it
    // both records the chooser's state and ends it.
    ModalWatch watch([&](QDialog* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (!chooser)
            return;
        ++choosers;
        title = chooser->windowTitle().toStdString();
        filters = chooser->nameFilters();
        open = chooser->acceptMode() == QFileDialog::AcceptOpen && chooser->fileMode() == QFileDialog::ExistingFile;
        // The first chooser is accepted and the second cancelled, so the path set by the first
        // shows that a cancel leaves the entry alone.
        if (choosers == 1) {
            chooser->selectFile(QString::fromStdString(File("open.p12")));
            modal->accept();
        } else {
            modal->reject();
        }
    });
    auto* edit = Widget<QLineEdit>(page, "peditPath");
    QTest::mouseClick(Widget<QToolButton>(page, "pbtnBrowse"), Qt::LeftButton);
    EXPECT_EQ(title, "Select Certificate File");
    EXPECT_TRUE(open);
    EXPECT_EQ(filters, (QStringList{"PFX Files (*.pfx *.p12)", "All Files (*)"}));
    EXPECT_EQ(edit->text().toStdString(), File("open.p12"));
    QTest::mouseClick(Widget<QToolButton>(page, "pbtnBrowse"), Qt::LeftButton);
    EXPECT_EQ(choosers, 2);
    EXPECT_EQ(edit->text().toStdString(), File("open.p12")) << "cancel changes nothing";
    EXPECT_EQ(config.GetText("Certificate Path").GetString(), std::string("")) << "nothing stored by browsing";
}

}  // namespace
