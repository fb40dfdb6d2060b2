// Foreground transfers from a live vsftpd in their own window, with the
// file client's question forms: a download that closes its window when
// done, a cancelled one, and an existing partial file answered through the
// overwrite form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QRegularExpression>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "../../engine/transfer/transfer_harness.h"
#include "config/model/file_types.h"
#include "portage/core/prompts/logon_prompts.h"
#include "portage/core/prompts/overwrite_question.h"
#include "portage/core/prompts/transfer_type_question.h"
#include "portage/dialogs/prompt_forms.h"
#include "portage/transfers/transfer_frame.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"
#include "vsftpd_transfer_fixture.h"

namespace {

using twtest::PathItem;

// The engine's test application, with the existing-file question going to
// the file client's routine and its forms.
class ForegroundApp : public twtest::EngineTestApp {
public:
    // The count goes up before the form opens, so it records that the engine asked, whatever the
    // answer turns out to be. The overwrite test reads it to show that one file leads to one
    // question.
    int AskExistingFile(ExistingFileQuestion& question, int32_t& answer, bool& applyToAll) override
    {
        ++existingAsked;
        return PromptForExistingFile(question, &answer, &applyToAll);
    }
    int ShowUsernamePrompt(VString& user, bool maySave, bool retry, bool& save) override
    {
        return PromptForUsername(&user, maySave, retry, &save);
    }
    int ShowPasswordPrompt(VString& password, bool maySave, bool notAnonymous, bool retry, bool& save) override
    {
        return PromptForPassword(&password, maySave, notAnonymous, retry, &save);
    }
    int ChooseTransferType(int32_t& type, bool& applyToAll, const char* fileName) override
    {
        ++typeAsked;
        // A null file name becomes an empty string first, and the converted name is a local so
        // that its buffer lives until the form has returned.
        VUnicodeString name(VString(fileName ? fileName : ""));
        return PromptForTransferType(&type, &applyToAll, name.GetString());
    }
    VFileTypeManager* GetFileTypeManager() override { return &types; }
    int existingAsked = 0;
    int typeAsked = 0;
    // The type list belongs to the application, not to a transfer, so a type stored by one
    // download's form is still there for the next download in the same test.
    VFileTypeManager types;
};

// Stands in for the main window and only counts. Added and released transfers share one counter,
// so 0 at the end means that the two calls balance; activations only count up.
struct Host : ITransferWindowHost {
    void AddBusyTransfer() override { ++busy; }
    void ReleaseBusyTransfer() override { --busy; }
    void ActivateDocumentWindow(uint32_t) override { ++activated; }
    void OnOperationLogLine(uint32_t, const LogTextItem*, unsigned int, int32_t, uint32_t) override {}
    bool IsTabbedView() override { return false; }
    int busy = 0;
    int activated = 0;
};

// Keeps the outcome of the last transfer. The result starts at 1 because 0 is what the tests
// accept as success: a transfer that never reports cannot pass for a finished one.
struct Sink : ITransferFrameSink {
    void OnTransferComplete(TransferRequest*, uint32_t code) override
    {
        result = code;
        done = true;
    }
    uint32_t result = 1;
    bool done = false;
};

class ForegroundTransfer : public twtest::VsftpdTransferTest<ForegroundApp> {
protected:
    // The session name holds an ampersand, which Qt takes for a shortcut mark in labels and
    // buttons; the first test expects it to come out unchanged in the window title.
    ForegroundTransfer() : VsftpdTransferTest("foreground", "Work & Play") {}

    void SetUp() override
    {
        // The forms go in before the base fixture starts, and TearDown takes them out after the
        // base has ended, so a question asked at any time in between finds them installed.
        InstallDialogPromptForms();
        VsftpdTransferTest::SetUp();
    }
    // 50 MB that no run of equal bytes could hide a misplaced block in.
    void MakeBigFile()
    {
        // 52428800 bytes are 50 * 1024 * 1024. The size also keeps the transfer going long enough
        // for a test to look at its window and cancel it.
        twtest::ProcessResult made = twtest::RunProcess(
            {"sh", "-c", "head -c 52428800 /dev/urandom > '" + m_remote + "/big.bin'"});
        ASSERT_EQ(0, made.exitCode) << made.errors;
        chmod((m_remote + "/big.bin").c_str(), 0644);
    }
    void TearDown() override
    {
        VsftpdTransferTest::TearDown();
        SetPromptForms(nullptr);
    }

    // Starts the download of a remote file into the local folder in a window.
    QPointer<TransferFrame> StartDownload(int32_t existingAction, const std::string& name = "big.bin",
                                          int32_t mode = 2)
    {
        FileObjectList sources{PathItem(m_remote + "/" + name)};
        FileObjectList destinations{PathItem(m_local.path(), FileAttributes::kFolder)};
        // Session id 0 stands for the local side: the source carries the vsftpd session's id, the
        // destination 0.
        TransferRequest request(m_id, sources, 0, destinations, 0);
        request.transferMode = mode;
        // The overwrite test passes 0 here and gets the question; the other tests pass 1.
        request.existingFileAction = existingAction;
        // The QPointer turns null when the window is destroyed, which is how the tests notice that
        // it closed itself.
        QPointer<TransferFrame> frame(new TransferFrame(&m_sink, 0, &m_host, nullptr));
        frame->ShowChild();
        if (!frame->StartTransfer(request)) {
            // A window whose transfer did not start is deleted here, and the null return stops the
            // caller at its ASSERT_TRUE.
            delete frame;
            return nullptr;
        }
        return frame;
    }
    bool Identical(const std::string& name = "big.bin")
    {
        // cmp exits with 0 only for equal content and equal length; a missing file gives another
        // code and so counts as different.
        return twtest::RunProcess({"cmp", m_remote + "/" + name, m_local.path() + "/" + name}).exitCode == 0;
    }

    twtest::TempDir m_local{"foreground"};
    // The window holds pointers to the host and the sink, so both are fixture members that outlive
    // the test body.
    Host m_host;
    Sink m_sink;
};

TEST_F(ForegroundTransfer, DownloadRunsInItsWindowAndClosesIt)
{
    MakeBigFile();
    QPointer<TransferFrame> frame = StartDownload(1);
    ASSERT_TRUE(frame);
    EXPECT_EQ("Work & Play - Transferring Files...", frame->windowTitle().toStdString());
    // Checked before any events are pumped: the window must have reported itself busy by the time
    // StartTransfer returns.
    EXPECT_EQ(1, m_host.busy);
    std::string throughput;
    twtest::PumpUntil(
        [&] {
            // The label dies with the window, so the frame is tested first. Sampling stops at the
            // first text with an average in it, which keeps a complete line even if the label
            // changes later.
            if (frame && throughput.find("Average") == std::string::npos)
                throughput = frame->findChild<QLabel*>("plblThroughput")->text().toStdString();
            return m_sink.done && !frame;
        },
        180000);
    ASSERT_TRUE(m_sink.done);
    EXPECT_EQ(0u, m_sink.result);
    EXPECT_TRUE(frame.isNull()) << "the window closes itself";
    EXPECT_EQ(0, m_host.busy);
    EXPECT_EQ(1, m_host.activated);
    // A text such as "812.50 KB/s (Average = 790.13 KB/s)" matches. If no average was ever shown,
    // the last sampled text fails here and is printed.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d\\d KB/s \\(Average = \\d+\\.\\d\\d KB/s\\)$")
                    .match(QString::fromStdString(throughput))
                    .hasMatch())
        << throughput;
    EXPECT_TRUE(Identical());
}

TEST_F(ForegroundTransfer, CancelDisablesTheButtonAndClosingWaits)
{
    MakeBigFile();
    QPointer<TransferFrame> frame = StartDownload(1);
    ASSERT_TRUE(frame);
    // Once data moves, Cancel.
    twtest::PumpUntil([&] { return m_sink.done || (frame && frame->GetOperation()->GetFileBytes() > 0); }, 60000);
    // The wait above also ends when the transfer is over, so an early failure shows up here rather
    // than as a timeout, and the window is still there for the lines below.
    ASSERT_FALSE(m_sink.done);
    QPushButton* cancel = frame->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Cancel);
    cancel->click();
    // Read straight after the click, with no pumping between, so the button has to be disabled
    // within the click itself. The pointer belongs to the window and is not used once events run
    // again.
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(frame->close()) << "closing is refused while the transfer winds down";
    twtest::PumpUntil([&] { return m_sink.done && !frame; }, 60000);
    EXPECT_EQ(0xE0000015u, m_sink.result);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(0, m_host.busy);
}

TEST_F(ForegroundTransfer, OverwriteFormOverAPartialFile)
{
    MakeBigFile();
    // The first 10 MB already arrived.
    twtest::ProcessResult cut = twtest::RunProcess(
        {"sh", "-c", "head -c 10485760 '" + m_remote + "/big.bin' > '" + m_local.path() + "/big.bin'"});
    ASSERT_EQ(0, cut.exitCode);
    QStringList enabled;
    // The watch is set up before the download starts, so it is in place when the question opens.
    twtest::ModalWatch watch([&](QDialog* form) {
        for (QAbstractButton* b : form->findChild<QDialogButtonBox*>("pbtnbox")->buttons())
            if (b->isEnabled())
                enabled << b->text();
        // Rename is looked up apart from the button box, so it is added by hand. isVisibleTo()
        // asks whether it would show with the form.
        if (form->findChild<QPushButton*>("pbtnRename")->isVisibleTo(form))
            enabled << "Rena&me...";
        // Resume when the engine offers it (it needs the source's size),
        // else overwrite.
        auto* box = form->findChild<QDialogButtonBox*>("pbtnbox");
        // button() gives null when the box has no such button, hence the test before isEnabled().
        // Resume sits in the Ok place and overwrite in Yes; either way the file must end up
        // identical.
        QPushButton* resume = box->button(QDialogButtonBox::Ok);
        (resume && resume->isEnabled() ? resume : box->button(QDialogButtonBox::Yes))->click();
    });
    QPointer<TransferFrame> frame = StartDownload(0);
    ASSERT_TRUE(frame);
    twtest::PumpUntil([&] { return m_sink.done && !frame; }, 180000);
    EXPECT_EQ(1, m_app->existingAsked);
    // The order of a button box depends on the platform, so the texts are sorted: "&No", "&Yes",
    // then "Rena&me...", as '&' comes before 'R'.
    enabled.sort();
    // A single local target: Yes, No and Rename, Resume by the engine's
    // choice; no to-all choices and no Cancel.
    enabled.removeAll("&Resume");
    EXPECT_EQ("&No,&Yes,Rena&me...", enabled.join(",").toStdString());
    EXPECT_EQ(0u, m_sink.result);
    EXPECT_TRUE(Identical());
}

// A file of no known type is asked about; the choice kept for its name
// answers the next transfer of it.
TEST_F(ForegroundTransfer, TransferTypeKeptForAFileName)
{
    twtest::WriteFile(m_remote + "/Makefile", "all:\n\ttrue\n");
    chmod((m_remote + "/Makefile").c_str(), 0644);
    // The automatic setting works together with the mode -1 passed below; with the default mode 2
    // the request would carry a fixed type.
    m_app->GetGlobalConfig()->SetTransferType(kTransferAutomatic);
    std::string boxes;
    twtest::ModalWatch watch([&](QDialog* form) {
        auto* forName = form->findChild<QCheckBox*>("pchkUseForFilename");
        auto* forExtension = form->findChild<QCheckBox*>("pchkUseForExtension");
        // Noted before anything is clicked. "Makefile" has no extension, so only the box for the
        // name is expected and the string must be exactly "name".
        boxes = std::string(forName && forName->isVisibleTo(form) ? "name" : "") +
                (forExtension && forExtension->isVisibleTo(form) ? "ext" : "");
        form->findChild<QRadioButton*>("pradioASCII")->setChecked(true);
        forName->click();
        form->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    for (int run = 0; run < 2; ++run) {
        // A fresh sink for each run; otherwise the second would begin with the first one's done
        // flag and result 0.
        m_sink = Sink();
        QPointer<TransferFrame> frame = StartDownload(1, "Makefile", -1);
        ASSERT_TRUE(frame);
        twtest::PumpUntil([&] { return m_sink.done && !frame; }, 60000);
        EXPECT_EQ(0u, m_sink.result) << run;
    }
    // Two transfers, one question: the second found the type that the first one's form had stored,
    // which the lookup below reads back with ASCII kept as 1.
    EXPECT_EQ(1, m_app->typeAsked);
    EXPECT_EQ("name", boxes);
    const VFileTypeDefinition* kept = m_app->types.FindForFileName("Makefile");
    ASSERT_NE(nullptr, kept);
    EXPECT_STREQ("Makefile File", kept->GetName().GetString());
    EXPECT_EQ(1, kept->m_transferType);
}

// The password is asked with its form; after the server refused it the
// user name (kept in its field) and the password again, both saying that
// the login failed.
class ForegroundLogin : public ForegroundTransfer {
protected:
    // Set in the constructor so that it already holds when SetUp runs.
    ForegroundLogin() { m_withPassword = false; }
};

TEST_F(ForegroundLogin, PasswordFormAsksAgainAfterARefusal)
{
    twtest::WriteFile(m_remote + "/small.bin", std::string(70000, 'x'));
    chmod((m_remote + "/small.bin").c_str(), 0644);
    std::vector<std::string> forms;
    int passwords = 0;
    twtest::ModalWatch watch([&](QDialog* form) {
        forms.push_back(form->windowTitle().toStdString() + ": " +
                        form->findChild<QLabel*>("plblPrompt")->text().toStdString());
        if (auto* password = form->findChild<QLineEdit*>("peditPassword")) {
            // The first password form gets a wrong password, each later one the real one. The user
            // name form is confirmed as it stands, and its field's content is noted in brackets.
            std::string typed = passwords++ == 0 ? "wrong-password" : m_peer.password();
            password->setText(QString::fromStdString(typed));
        } else if (auto* user = form->findChild<QLineEdit*>("peditUsername")) {
            forms.back() += " [" + user->text().toStdString() + "]";
        }
        form->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    QPointer<TransferFrame> frame = StartDownload(1, "small.bin");
    ASSERT_TRUE(frame);
    twtest::PumpUntil([&] { return m_sink.done && !frame; }, 180000);
    const std::string failed = "The login information you entered failed authentication on the FTP server.  ";
    std::vector<std::string> expected = {
        "Enter FTP Password: The FTP server requires a password.  Please enter a password now.",
        // The name came with the session; the refusal is said here already.
        "Enter FTP Username: " + failed + "Please verify the username. [" + m_peer.user() + "]",
        "Enter FTP Password: " + failed + "Please verify the password.",
    };
    // Comparing the whole list fixes the order as well as the texts, and a fourth form would fail
    // it too.
    EXPECT_EQ(expected, forms);
    EXPECT_EQ(0u, m_sink.result);
    EXPECT_TRUE(Identical("small.bin"));
}

}  // namespace
