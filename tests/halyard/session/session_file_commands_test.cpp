// The Transfer commands that choose files, with a chooser standing in for
// the file dialogs: sends to a socat sink arrive as sent (binary) or with
// CR line ends (text), and a capture of a local shell's output keeps its
// line ends.
#include "halyard/session/session_file_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>

#include "config/model/terminal_config.h"
#include "support/peer.h"
#include "support/socat_peer.h"
#include "shell_prompt.h"
#include "tab_bed.h"
#include "widgets/widget_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using twtest::PumpUntil;

// Answers each question with the next prepared path ("" cancels) and keeps what it was asked.
class ScriptedChooser : public Halyard::ITransferChooser {
public:
    // An exhausted list and a prepared "" both answer false and leave `*path` alone, but only the
    // "" is used up. With answers {"", "/a"} the first call cancels and the second returns /a. The
    // question is recorded before the answer is looked at, so cancelled ones count in `asked` too.
    bool ChooseFile(bool open, const char* caption, const char*, const char*, const std::string&,
                    std::string* path) override
    {
        asked.push_back(std::string(open ? "open:" : "save:") + caption);
        if (answers.empty() || answers.front().empty()) {
            if (!answers.empty())
                answers.erase(answers.begin());
            return false;
        }
        *path = answers.front();
        answers.erase(answers.begin());
        return true;
    }
    void ShowMessage(const VString& text) override { messages.push_back(text.GetString()); }

    std::vector<std::string> answers, asked, messages;
};

std::string ReadAll(const std::string& path)
{
    // A missing file reads as an empty string, so the waits below can poll a capture from its
    // start. Binary mode keeps each CR and LF as written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The checks here are EXPECT, not ASSERT, because ASSERT returns without a value and cannot be
// used in a function that returns one. The bed is therefore handed back even when the connection
// failed, with the failure already on record.
std::unique_ptr<twtest::TabBed> Connected(const char* protocol, int port)
{
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig(protocol, "s", port));
    std::unique_ptr<twtest::TabBed> bed(new twtest::TabBed(config.Get()));
    VReportMessageParams report;
    EXPECT_TRUE(bed->doc->Connect(report)) << report.GetText();
    EXPECT_TRUE(PumpUntil([&] { return bed->session()->GetState() == Halyard::kStateConnected; }, 20000));
    return bed;
}

class FileSendTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The sink has to be listening before its port goes into the session's settings on the
        // next line.
        TW_START_PEER_OR_SKIP(sink);
        bed = Connected("Raw", sink.port());
        commands.reset(new Halyard::SessionFileCommands(bed->session(), chooser));
    }
    bool Arrived(size_t size)
    {
        // Bytes at the sink are not enough; the session must also have finished its paste. The
        // size test is "at least", so surplus bytes still pass here and are caught by the
        // comparison that follows in the test.
        return PumpUntil([&] { return sink.received().size() >= size && !bed->session()->IsPasting(); }, 20000);
    }

    twtest::SocatPeer sink{twtest::SocatPeer::Mode::Record};
    twtest::TempDir dir{"tw-file-send"};
    std::unique_ptr<twtest::TabBed> bed;
    ScriptedChooser chooser;
    // Declared last and so destroyed first, while the session and the chooser it was built with
    // still exist.
    std::unique_ptr<Halyard::SessionFileCommands> commands;
};

TEST_F(FileSendTest, BinarySendArrivesUnchanged)
{
    std::mt19937 rng(3);
    // 300000 random bytes contain NUL, CR and LF many times over, so any line-end or text
    // conversion on the way would break the comparison.
    std::string bytes(300000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    std::string path = dir.Write("b.bin", bytes);
    chooser.answers = {path};
    commands->SendBinary();
    ASSERT_TRUE(Arrived(bytes.size())) << sink.received().size();
    EXPECT_TRUE(sink.received() == bytes) << sink.received().size() << " bytes arrived";
    // Exactly one question was asked, and it was for a file to open.
    EXPECT_EQ(chooser.asked, std::vector<std::string>{"open:Select File to Send as BINARY"});
}

TEST_F(FileSendTest, TextSendEndsEachLineWithCr)
{
    std::string path = dir.Write("t.txt", "first line\r\nsecond\r\nthird\r\n");
    chooser.answers = {path};
    commands->SendAscii();
    // Each CR LF shrinks to one CR: 11 bytes for "first line", 7 for "second" and 6 for "third"
    // make 24, against 27 in the file.
    ASSERT_TRUE(Arrived(24));
    EXPECT_EQ(sink.received(), "first line\rsecond\rthird\r");
}

TEST_F(FileSendTest, CancelSendsNothingAndAMissingFileIsReported)
{
    // The empty answer stands for a cancelled dialog. It must give no message either, which the
    // count of 1 after the next command confirms.
    chooser.answers = {""};
    commands->SendAscii();
    EXPECT_FALSE(bed->session()->IsPasting());
    chooser.answers = {dir.File("none.bin")};
    commands->SendBinary();
    EXPECT_FALSE(bed->session()->IsPasting());
    ASSERT_EQ(chooser.messages.size(), 1u);
    EXPECT_NE(chooser.messages[0].find("none.bin"), std::string::npos) << chooser.messages[0];
    // The chooser has used up the earlier answer, so the same missing path is prepared again for
    // the XMODEM command.
    chooser.answers = {dir.File("none.bin")};
    commands->SendXmodem();
    ASSERT_EQ(chooser.messages.size(), 2u);
    EXPECT_EQ(chooser.messages[1], "File " + dir.File("none.bin") + " was not found.");
    // The missing file is noticed before a transfer is made.
    EXPECT_EQ(bed->session()->GetFileTransfer(), nullptr);
    // A byte typed after them arrives after anything they sent.
    ASSERT_EQ(bed->session()->WriteRaw(reinterpret_cast<const uint8_t*>("."), 1), 1);
    ASSERT_TRUE(Arrived(1));
    // The whole record is the single dot, so neither the cancelled send nor the two failed ones
    // put a byte on the line.
    EXPECT_EQ(sink.received(), ".");
}

TEST(FileCapture, CaptureKeepsLineEndsAndTheToggleCloses)
{
    twtest::TempDir dir("tw-capture");
    // The local shell has no port to connect to, hence the 0.
    std::unique_ptr<twtest::TabBed> bed = Connected("Local Shell", 0);
    ScriptedChooser chooser;
    Halyard::SessionFileCommands commands(bed->session(), chooser);
    std::string path = dir.File("got.txt");
    chooser.answers = {path};
    commands.ReceiveAscii();
    ASSERT_TRUE(bed->session()->IsCapturing());
    EXPECT_TRUE(commands.CanCapture());
    // With onlcr off the terminal driver adds no CR, so the shell's output is exactly a, CR, LF,
    // b, CR. The sleep then leaves that last CR as the newest byte for 0.3 seconds, so the capture
    // has to cope with a CR whose successor is not known yet. The echoed command holds backslashes
    // and letters, not real control characters, and cannot match the searches below.
    std::wstring command = L"stty -onlcr; printf 'a\\r\\nb\\r'; sleep 0.3; stty onlcr\r";
    bed->session()->SendText(command.c_str(), int(command.size()));
    ASSERT_TRUE(PumpUntil([&] { return ReadAll(path).find("a\r\nb") != std::string::npos; }, 10000)) << ReadAll(path);
    // Until the shell's prompt after the pause.
    ASSERT_TRUE(PumpUntil([&] {
        // Only the text from the match onward is tested for a prompt, since the prompt shown
        // before the command would end the wait too early.
        std::string got = ReadAll(path);
        return got.find("a\r\nb") != std::string::npos && twtest::AtShellPrompt(got.substr(got.find("a\r\nb")));
    }, 10000)) << ReadAll(path);
    // The toggle closes the capture without asking; the CR at the end is kept.
    commands.ReceiveAscii();
    EXPECT_FALSE(bed->session()->IsCapturing());
    // Still the one question from the start of the capture: closing asked for no file name.
    EXPECT_EQ(chooser.asked.size(), 1u);
    std::string got = ReadAll(path);
    EXPECT_NE(got.find("a\r\nb\r"), std::string::npos) << got;

    // The parent folders do not exist, so the file cannot be created and the capture must stay
    // off.
    chooser.answers = {dir.File("no/such/folder/x.txt")};
    commands.ReceiveAscii();
    EXPECT_FALSE(bed->session()->IsCapturing());
    ASSERT_EQ(chooser.messages.size(), 1u);
    // Only the start of the message is compared; the text after the line break is left open.
    EXPECT_EQ(chooser.messages[0].rfind("Unable to open " + dir.File("no/such/folder/x.txt") + " for writing.\n", 0),
              0u)
        << chooser.messages[0];
}

}  // namespace

namespace {

std::string Shot(QWidget* widget, const std::string& name)
{
    // Pictures go below the build folder when the environment names one, else below /tmp.
    const char* root = getenv("TW_BINARY_DIR");
    std::string folder = std::string(root ? root : "/tmp") + "/screenshots";
    // The result is ignored because the folder may be there from an earlier picture. If it could
    // not be made, the save below fails and reports the path.
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/" + name + ".png";
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(path), "PNG")) << path;
    return path;
}

// The toolkit chooser, answered as a user would: the file dialog is given a
// name and accepted, then cancelled; the message box is read and closed.
TEST(TransferDialogs, TheFileDialogAnswersThePathAndTheMessageShowsTheText)
{
    twtest::TempDir dir("tw-transfer-dialogs");
    std::string file = dir.Write("pick.txt", "x");
    twtest::TabTestApp();
    Halyard::DialogTransferChooser chooser(nullptr);
    std::vector<std::string> seen;
    // Captured by reference, so changing it between the two ChooseFile calls changes how the
    // watcher answers the next dialog.
    bool cancel = false;
    // ChooseFile and ShowMessage block until their dialog closes, so the answers must come from
    // this callback. Each close is handed to Later and not made on the spot.
    twtest::ModalWatch watch([&](QDialog* modal) {
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            seen.push_back(files->windowTitle().toStdString() + "|" +
                           files->labelText(QFileDialog::Accept).toStdString());
            if (cancel) {
                twtest::Later([files] { files->reject(); });
                return;
            }
            Shot(files, "transfer_open_dialog");
            files->selectFile(QString::fromStdString(file));
            // QFileDialog declares accept as protected, so it is invoked by name through the
            // meta-object; reject is public and can be called directly.
            twtest::Later([files] { QMetaObject::invokeMethod(files, "accept"); });
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back(box->text().toStdString());
            Shot(box, "transfer_message");
            twtest::Later([box] { box->accept(); });
        }
    });
    std::string path;
    ASSERT_TRUE(chooser.ChooseFile(true, "Select File to Send as ASCII", "Send", nullptr, dir.path(), &path));
    EXPECT_EQ(path, file);
    cancel = true;
    EXPECT_FALSE(chooser.ChooseFile(false, "Specify Filename to Receive as ASCII", "Receive", nullptr, "", &path));
    chooser.ShowMessage(VString("File /nowhere/x.bin was not found."));
    // The order and the count both matter: each call showed one dialog, and each file dialog
    // carried its caption and its own accept label.
    EXPECT_EQ(seen, (std::vector<std::string>{"Select File to Send as ASCII|Send",
                                              "Specify Filename to Receive as ASCII|Receive",
                                              "File /nowhere/x.bin was not found."}));
}

}  // namespace
