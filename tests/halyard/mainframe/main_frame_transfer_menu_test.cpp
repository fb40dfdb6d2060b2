// The Transfer menu's receives and the Zmodem upload list on a local shell
// tab, chosen with the mouse: lrzsz and C-Kermit at the shell are the
// other ends, the file dialogs are the real ones, typed into.
#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QWindow>
#include <QtTest/QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/model/terminal_config.h"
#include "config/path_variables.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/local_stream.h"
#include "halyard/transfers/zmodem_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "mainframe/modal_answers.h"
#include "mainframe/window_bed.h"
#include "options/screenshot_support.h"
#include "support/at_scope_end.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/random_bytes.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using twtest::RandomBytes;

struct TransferWindow : WindowBed {
    // Clicks the Transfer menu open and the entry, as a user does.
    void Choose(const char* action) { ChooseFromMenus(window, {"menuTransfer"}, action); }
    // Keys typed while a transfer still holds the keyboard are dropped; its
    // last exchange goes on after the files have landed and the host's
    // program has ended.
    bool KeyboardBack() { return PumpUntil([&] { return !Session()->IsInputBlocked(); }, 60000); }
    // lrzsz can exit after a retried block with its terminal still raw: no
    // echo, and Return no longer ends a line. The shell's terminal is made
    // sane again with a line ended by Ctrl+J, a newline either way.
    bool SaneAndClear()
    {
        if (!KeyboardBack())
            return false;
        View()->setFocus();
        QTest::keyClicks(View(), "stty sane; clear");
        QTest::keyClick(View(), Qt::Key_J, Qt::ControlModifier);
        return PumpUntil([&] {
            std::string text = Screen();
            text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return isspace(ch); }), text.end());
            return text == "#" || text == "$";
        }, 60000);
    }
    bool Connect(const char* name)
    {
        if (!Open(name))
            return false;
        TerminalConfig& terminal = Session()->Terminal();
        terminal.m_downloadDirectory.SetValue(VString(down.c_str()));
        terminal.m_uploadDirectory.SetValue(VString(dir.path().c_str()));
        return PumpUntil([&] { return Session()->IsConnected(); }, 10000) &&
               PumpUntil([&] { return Screen().find_first_of("#$") != std::string::npos; }, 10000);
    }
    // The shell in a new folder `in`, running `receiver` there; empty: the
    // upload starts one itself.
    bool ReceiveIn(const std::string& in, const std::string& receiver)
    {
        mkdir(in.c_str(), 0700);
        if (receiver.empty()) {
            // The shell's own answer after the cd, then its prompt: the shell
            // is in `in`. The typed line may wrap, so it is not looked for.
            static int count = 1000;
            const std::string number = std::to_string(++count);
            Type("cd " + in + " && echo in-$((" + number + "+0))");
            return Shows("in-" + number) && AtPrompt();
        }
        Type("cd " + in + " && " + receiver);
        // A receiver's terminal is raw before our end speaks.
        const std::string program = receiver.substr(0, receiver.find(' '));
        return PumpUntil([&] { return twtest::ShellProgramIsRaw(program); }, 120000);
    }
    twtest::TempDir dir{"tw-transfer-menu"};
    std::string down = dir.File("down");
};

using twtest::ModalAnswers;

void TypeFileName(QWidget* dialog, const std::string& path) { ModalAnswers::TypeFileName(dialog, path); }

// Whatever an answer's steps find, its dialog goes when they end: left open,
// it would hold the menu's click or the typed line that opened it, and the
// test with it, for ever. `answered` is set then.
struct ClosedAtEnd {
    explicit ClosedAtEnd(QWidget* dialog, bool* answered = nullptr)
        : dialog(qobject_cast<QDialog*>(dialog)), answered(answered)
    {
    }
    ~ClosedAtEnd()
    {
        if (dialog && dialog->isVisible())
            dialog->reject();
        if (answered)
            *answered = true;
    }
    QPointer<QDialog> dialog;
    bool* answered;
};

class MainFrameTransferMenu : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"sx", "sb", "rz", "kermit"})
            if (!twtest::HaveProgram(program))
                TW_SKIP_WITHOUT_PEER(program << " is not installed (lrzsz, ckermit)");
        // As the program does at start-up.
        Halyard::InstallZmodemEngine();
        bed.reset(new TransferWindow);
        mkdir(bed->down.c_str(), 0700);
        ASSERT_TRUE(bed->Connect("transfers"));
    }
    std::unique_ptr<TransferWindow> bed;
};

// Receive ASCII is a toggle: the save dialog cancelled leaves it off; a
// file chosen captures what the host shows, checked until chosen again,
// which closes the capture without asking.
TEST_F(MainFrameTransferMenu, ReceiveAsciiCapturesUntilChosenAgain)
{
    std::string capture = bed->dir.File("capture.txt");
    QAction* toggle = bed->Action("actionTransferReceiveAscii");
    twtest::ModalAnswers answers;
    answers.Then([](QWidget* dialog) { twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Cancel); });
    answers.Then([&](QWidget* dialog) {
        bed->Shot("transfer_menu_capture_dialog");
        dialog->grab().save(QString::fromStdString(ShotFolder() + "/transfer_menu_capture_save.png"), "PNG");
        TypeFileName(dialog, capture);
    });
    bed->Choose("actionTransferReceiveAscii");
    ASSERT_TRUE(PumpUntil([&] { return answers.Seen().size() == 1; }, 60000));
    // What the cancelled dialog queued, which must start no capture.
    twtest::UntilQueuedRan();
    EXPECT_FALSE(bed->Session()->IsCapturing());
    EXPECT_FALSE(toggle->isChecked()) << "a cancelled dialog starts no capture";

    bed->Choose("actionTransferReceiveAscii");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done() && bed->Session()->IsCapturing(); }, 60000));
    EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"Specify Filename to Receive as ASCII",
                                                        "Specify Filename to Receive as ASCII"}));
    EXPECT_TRUE(toggle->isChecked());
    bed->Type("printf 'cap-%d\\n' $((6*7))");
    ASSERT_TRUE(bed->Shows("cap-42"));
    // The prompt after it: the whole line went through the capture.
    ASSERT_TRUE(bed->AtPrompt()) << bed->Screen();
    bed->Choose("actionTransferReceiveAscii");
    EXPECT_FALSE(bed->Session()->IsCapturing());
    EXPECT_FALSE(toggle->isChecked());
    bed->Type("echo after-$((1+1))");
    ASSERT_TRUE(bed->Shows("after-2"));
    std::string text = twtest::ReadFileContents(capture);
    EXPECT_NE(text.find("cap-42\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("after-2"), std::string::npos) << text;
}

// The host's sender started first, then the menu's receive: Xmodem asks
// for the file to write; Ymodem and Kermit write into the download folder
// under the name the sender gives.
TEST_F(MainFrameTransferMenu, EachReceiveTakesTheHostsFile)
{
    struct Case {
        const char* name;
        const char* sender;   // the host's command, given the file's name
        const char* action;
        bool asks;            // a save dialog names the file
        const char* landed;   // its name in the download folder
    };
    // C-Kermit sends names in its converted (upper case) form.
    const Case cases[] = {
        {"xmodem", "sx ", "actionTransferReceiveXmodem", true, "chosen.bin"},
        {"ymodem", "sb ", "actionTransferReceiveYmodem", false, "ymodem.bin"},
        {"kermit", "kermit -i -s ", "actionTransferReceiveKermit", false, "KERMIT.BIN"},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = std::string(c.name) + ".bin";
        // Xmodem pads its last block: a whole number of blocks arrives unchanged.
        std::string bytes = RandomBytes(c.asks ? 64 * 128 : 50001, seed++);
        bed->dir.Write(name, bytes);
        std::string landed = bed->down + "/" + c.landed;
        twtest::ModalAnswers answers;
        std::string title;
        if (c.asks)
            answers.Then([&](QWidget* dialog) {
                title = dialog->windowTitle().toStdString();
                TypeFileName(dialog, landed);
            });
        bed->Type("cd " + bed->dir.path() + " && " + c.sender + name + "; echo sent-$?");
        // The sender's terminal is raw before our end speaks.
        const std::string program = std::string(c.sender).substr(0, std::string(c.sender).find(' '));
        ASSERT_TRUE(PumpUntil([&] { return twtest::ShellProgramIsRaw(program); }, 120000)) << bed->Screen();
        bed->Choose(c.action);
        ASSERT_TRUE(bed->Shows("sent-0", 60000)) << bed->Screen();
        EXPECT_TRUE(answers.Done());
        if (c.asks) {
            EXPECT_EQ(title, "Specify Filename to Receive using Xmodem");
        }
        ASSERT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(landed) == bytes; }, 60000))
            << landed << ": " << twtest::RunProcess({"ls", "-la", bed->down}).output;
        EXPECT_TRUE(PumpUntil([&] { return bed->Session()->CanStartFileTransfer(); }, 60000));
        ASSERT_TRUE(bed->SaneAndClear()) << bed->Screen();
    }
}

// The upload list's dialog over the upload folder, for each send that
// asks for several files: the files added there reach the host's receiver,
// which Zmodem's Start Upload starts itself, and the list is left empty.
TEST_F(MainFrameTransferMenu, TheUploadListDialogSendsItsFiles)
{
    struct Case {
        const char* name;
        const char* receiver;   // started at the host first; empty: the upload starts it
        const char* action;
        const char* title;
        const char* button;     // what closes the dialog; empty: OK
    };
    const Case cases[] = {
        {"zmodem", "", "actionTransferZmodemUploadList", "Select Files to Send using Zmodem", "pbtnStartUpload"},
        {"ymodem", "rb", "actionTransferSendYmodem", "Select Files to Send using Ymodem", ""},
        {"kermit", "kermit -i -r", "actionTransferSendKermit", "Select Files to Send using Kermit", ""},
    };
    // A Kermit receiver may take the names in their converted (upper case) form.
    auto landed = [](const std::string& folder, std::string name) {
        std::string text = twtest::ReadFileContents(folder + "/" + name);
        for (char& ch : name)
            ch = char(toupper(ch));
        return text.empty() ? twtest::ReadFileContents(folder + "/" + name) : text;
    };
    std::string one = RandomBytes(30000, 7), two = RandomBytes(1234, 8);
    bed->dir.Write("one.bin", one);
    bed->dir.Write("two.bin", two);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = bed->dir.File(std::string("in-") + c.name);
        ASSERT_TRUE(bed->ReceiveIn(in, c.receiver)) << "waited for the receiver at the shell: " << bed->Screen();
        twtest::ModalAnswers answers;
        answers.Then([&](QWidget* dialog) {
            ClosedAtEnd closer(dialog);
            for (const char* file : {"one.bin", "two.bin"})
                TypeFileName(dialog, file);
            PumpFor(100);
            if (!*c.receiver)
                dialog->grab().save(QString::fromStdString(ShotFolder() + "/transfer_menu_upload_list.png"), "PNG");
            QPushButton* close = *c.button ? dialog->findChild<QPushButton*>(c.button) : nullptr;
            if (!*c.button)
                if (auto* buttons = dialog->findChild<QDialogButtonBox*>("pbuttonsOkCancel"))
                    close = buttons->button(QDialogButtonBox::Ok);
            ASSERT_TRUE(close && close->isEnabled());
            QTest::mouseClick(close, Qt::LeftButton);
        });
        bed->Choose(c.action);
        ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 60000));
        EXPECT_EQ(answers.Seen(), std::vector<std::string>{c.title});
        auto arrived = [&] { return landed(in, "one.bin") == one && landed(in, "two.bin") == two; };
        EXPECT_TRUE(PumpUntil(arrived, 60000)) << bed->Screen() << twtest::RunProcess({"ls", "-la", in}).output;
        EXPECT_TRUE(PumpUntil([&] { return bed->Session()->CanStartFileTransfer(); }, 20000));
        EXPECT_TRUE(bed->Session()->UploadList().empty());
        ASSERT_TRUE(bed->SaneAndClear()) << bed->Screen();
    }
}

// The folders a user meets follow $HOME, not the password entry's home: the
// local shell starts there, a Zmodem download lands there, and the upload
// list's dialog opens there.
TEST(MainFrameTransferFolders, TheShellAndTheTransfersStartInHome)
{
    for (const char* program : {"sz", "rz"})
        if (!twtest::HaveProgram(program))
            TW_SKIP_WITHOUT_PEER(program << " is not installed (lrzsz)");
    Halyard::InstallZmodemEngine();
    twtest::TempDir home("tw-transfer-home");
    // The path variables as the program takes them at start-up, put back
    // however the test ends.
    VPathVariables saved;
    saved.Capture();
    twtest::AtScopeEnd back([&] {
        SetConfigPathVariable(saved.Get(kPathVariableConfig));
        SetInstallPathVariable(saved.Get(kPathVariableInstall));
        SetUserDataPathVariable(saved.Get(kPathVariableUserData));
        SetSshDataPathVariable(saved.Get(kPathVariableSsh));
    });
    twtest::ScopedEnv own("HOME", home.path().c_str());
    SetUpPathVariables(saved.Get(kPathVariableConfig), VString());
    {
        TransferWindow bed;
        // The account as the program finds it, not the bed's stand-in home.
        Halyard::LocalStream::SetAccountLookup(nullptr);
        ASSERT_TRUE(bed.Open("home"));
        ASSERT_TRUE(PumpUntil([&] { return bed.Session()->IsConnected(); }, 10000));
        ASSERT_TRUE(bed.AtPrompt()) << bed.Screen();
        bed.Type("pwd");
        ASSERT_TRUE(bed.Shows("\n" + home.path() + "\n")) << bed.Screen();
        std::string bytes = RandomBytes(20000, 11);
        bed.dir.Write("down.bin", bytes);
        bed.Type("cd " + bed.dir.path() + " && sz -b down.bin; echo sent-$?");
        ASSERT_TRUE(bed.Shows("sent-0", 60000)) << bed.Screen();
        EXPECT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(home.File("down.bin")) == bytes; }, 60000))
            << twtest::RunProcess({"ls", "-la", home.path()}).output;
        ASSERT_TRUE(bed.KeyboardBack() && bed.AtPrompt()) << bed.Screen();

        std::string up = RandomBytes(3000, 12);
        std::ofstream(home.File("up.bin"), std::ios::binary) << up;
        std::string in = bed.dir.File("in");
        ASSERT_TRUE(bed.ReceiveIn(in, ""));
        twtest::ModalAnswers answers;
        answers.Then([&](QWidget* dialog) {
            ClosedAtEnd closer(dialog);
            TypeFileName(dialog, "up.bin");   // a name in the folder the dialog opened in
            QPushButton* start = dialog->findChild<QPushButton*>("pbtnStartUpload");
            ASSERT_TRUE(start && start->isEnabled());
            QTest::mouseClick(start, Qt::LeftButton);
        });
        bed.Choose("actionTransferZmodemUploadList");
        ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 60000));
        EXPECT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(in + "/up.bin") == up; }, 60000))
            << bed.Screen() << twtest::RunProcess({"ls", "-la", in}).output;
        EXPECT_TRUE(PumpUntil([&] { return bed.Session()->CanStartFileTransfer(); }, 20000));
    }
}

// The processes below `root` (every thread's children), with their names.
std::vector<std::pair<pid_t, std::string>> ProcessesUnder(pid_t root)
{
    std::vector<std::pair<pid_t, std::string>> found;
    std::vector<pid_t> queue{root};
    while (!queue.empty()) {
        pid_t pid = queue.back();
        queue.pop_back();
        std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* dir = opendir(tasks.c_str());
        if (!dir)
            continue;
        while (dirent* task = readdir(dir)) {
            if (task->d_name[0] == '.')
                continue;
            std::ifstream children(tasks + "/" + task->d_name + "/children");
            for (long child; children >> child;) {
                queue.push_back(pid_t(child));
                std::string comm;
                std::getline(std::ifstream("/proc/" + std::to_string(child) + "/comm"), comm);
                found.emplace_back(pid_t(child), comm);
            }
        }
        closedir(dir);
    }
    return found;
}

// Those of them named `name`.
std::vector<pid_t> Descendants(pid_t root, const std::string& name)
{
    std::vector<pid_t> found;
    for (const auto& process : ProcessesUnder(root))
        if (process.second == name)
            found.push_back(process.first);
    return found;
}

// For a failure's message: what runs below `root`, where in the kernel each
// waits, and whether the terminal it reads is raw (no line editing) or echoes.
std::string DescribeProcessesUnder(pid_t root)
{
    std::string text = "processes below the test:";
    for (const auto& process : ProcessesUnder(root)) {
        const std::string folder = "/proc/" + std::to_string(process.first);
        text += "\n  " + std::to_string(process.first) + " " + process.second + " waits in " +
                twtest::ReadFileContents(folder + "/wchan");
        const std::string input = folder + "/fd/0";
        int fd = open(input.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        struct termios modes;
        if (fd >= 0 && tcgetattr(fd, &modes) == 0)
            text += std::string((modes.c_lflag & ICANON) ? " cooked" : " raw") + ((modes.c_lflag & ECHO) ? " echo" : "");
        if (fd >= 0)
            close(fd);
    }
    return text;
}

// The pointer and the keyboard of the display, as a user's. Each call ends
// within its own limit; one that fails says at which step.
bool Xdotool(const std::string& step, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"timeout", "-k", "5", "30", "xdotool"});
    twtest::ProcessResult run = twtest::RunProcess(arguments);
    EXPECT_EQ(run.exitCode, 0) << step << ": " << run.errors;
    return run.exitCode == 0;
}

bool ClickOnX(const std::string& step, QWidget* widget)
{
    QPoint at = widget->mapToGlobal(widget->rect().center());
    return Xdotool(step, {"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
}

// A step's bounded wait, which says what it waited for when it ends unmet.
bool Until(const std::string& step, const std::function<bool()>& done)
{
    const bool reached = PumpUntil(done, 10000);
    EXPECT_TRUE(reached) << "waited 10 s for " << step;
    return reached;
}

// A click into File name gives it the keyboard, which a click on a control
// takes.
bool ClickIntoName(QLineEdit* name, const std::string& step)
{
    return ClickOnX(step, name) && Until("File name to take the focus", [&] { return name->hasFocus(); });
}

// A click at `at` in `widget` during which the file name's completer list
// comes, as it does when the listing of a typed folder arrives late: the
// button goes down, `pressed` says the press arrived, the list shows, and the
// button comes up.
bool ClickAsTheListComes(const std::string& step, QWidget* widget, QPoint at, QCompleter* completer,
                         const std::function<bool()>& pressed)
{
    at = widget->mapToGlobal(at);
    if (!Xdotool(step + ": the press",
                 {"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "mousedown", "1"}))
        return false;
    bool held = Until(step + ": the press to arrive", pressed);
    if (held) {
        completer->complete();
        held = completer->popup()->isVisible();
        EXPECT_TRUE(held) << step << ": the completer's list did not come";
    }
    // Up whatever happened: a button left held would hold every step after.
    return Xdotool(step + ": the release", {"mouseup", "1"}) && held;
}

// The upload list dialog on a real display: a path typed into "File name" is
// listed by one click on Add, also when the name's completer list comes
// during the click; one typed and ended with Enter is listed; a click on it
// in the list as the completer list comes selects it once and closes that
// list; a third typed, with the completer showing its list, goes with them
// by one click on OK (Start Upload for the Zmodem list).
TEST_F(MainFrameTransferMenu, DISABLED_OneClickOnAddAndOneOnOkAreEnough)
{
    if (!twtest::HaveProgram("xdotool"))
        TW_SKIP_WITHOUT_PEER("xdotool is not installed");
    struct Case {
        const char* name;
        const char* receiver;  // started at the host first; empty: the upload starts it
        const char* action;
        const char* button;    // what sends; empty: OK
        bool listDuringAdd;    // the completer's list comes while Add is held
    };
    // Ymodem's send opens the list dialog Kermit's does.
    const Case cases[] = {
        {"zmodem", "", "actionTransferZmodemUploadList", "pbtnStartUpload", false},
        {"kermit", "kermit -i -r", "actionTransferSendKermit", "", true},
    };
    // Outside the folder the chooser starts in, with names that share a start.
    twtest::TempDir elsewhere("tw-upload-clicks");
    std::string one = RandomBytes(20000, 3), two = RandomBytes(3000, 4), three = RandomBytes(700, 5);
    const std::string first = elsewhere.Write("clicked.bin", one), second = elsewhere.Write("clicks.bin", two),
                      third = elsewhere.Write("clicker.bin", three);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = bed->dir.File(std::string("clicks-") + c.name);
        ASSERT_TRUE(bed->ReceiveIn(in, c.receiver)) << "waited for the receiver at the shell: " << bed->Screen();
        int afterAdd = -1, afterEnter = -1, afterListClick = -1;
        std::string selected;
        bool answered = false, sent = false;
        twtest::ModalAnswers answers;
        answers.Then([&](QWidget* dialog) {
            ClosedAtEnd closer(dialog, &answered);
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            auto* add = dialog->findChild<QPushButton*>("pbtnAdd");
            auto* list = dialog->findChild<QListWidget*>("plistFilesToSend");
            QPushButton* send = *c.button ? dialog->findChild<QPushButton*>(c.button) : nullptr;
            if (!*c.button)
                if (auto* buttons = dialog->findChild<QDialogButtonBox*>("pbuttonsOkCancel"))
                    send = buttons->button(QDialogButtonBox::Ok);
            if (!name || !add || !list || !send || !closer.dialog) {
                ADD_FAILURE() << "the dialog lacks File name, Add, the list or its send button";
                return;
            }
            QPointer<QWidget> open(dialog);
            if (!Until("the dialog on the display", [&] { return dialog->windowHandle()->isExposed(); }) ||
                !ClickIntoName(name, "a click into File name"))
                return;
            // The chooser's "*.*" goes as the user's typing replaces it.
            if (!Xdotool("Ctrl+A in File name", {"key", "ctrl+a"}) ||
                !Xdotool("the first path typed", {"type", "--delay", "15", first}) ||
                !Until("the first path in File name", [&] { return name->text().toStdString() == first; }))
                return;
            twtest::SaveScreenshot(dialog, std::string("transfer_menu_clicks_typed_") + c.name);
            QCompleter* completer = name->completer();
            if (!completer) {
                ADD_FAILURE() << "File name has no completer";
                return;
            }
            QWidget* names = completer->popup();
            // Escape closes the completer's list, which comes again during the click.
            if (c.listDuringAdd &&
                (!Until("the completer's list for the first path", [&] { return names->isVisible(); }) ||
                 !Xdotool("Escape in File name", {"key", "Escape"}) ||
                 !Until("Escape to close the completer's list", [&] { return !names->isVisible(); })))
                return;
            if (c.listDuringAdd ? !ClickAsTheListComes("a click on Add", add, add->rect().center(), completer,
                                                       [&] { return add->isDown(); })
                                : !ClickOnX("a click on Add", add))
                return;
            Until("the first path listed", [&] { return list->count() == 1; });
            afterAdd = list->count();
            if (!ClickIntoName(name, "a click back into File name after Add") ||
                !Xdotool("Ctrl+A in File name", {"key", "ctrl+a"}) ||
                !Xdotool("the second path typed", {"type", "--delay", "15", second}) ||
                !Xdotool("Enter in File name", {"key", "Return"}))
                return;
            Until("the second path listed", [&] { return list->count() == 2; });
            afterEnter = list->count();
            twtest::SaveScreenshot(dialog, std::string("transfer_menu_clicks_listed_") + c.name);
            // The first row is the current one; the press on the second selects it.
            QListWidgetItem* row = list->item(1);
            if (!row || !ClickAsTheListComes("a click on the second file", list->viewport(),
                                             list->visualItemRect(row).center(), completer,
                                             [&] { return row->isSelected(); }))
                return;
            Until("a click outside the completer's list to close it", [&] { return !names->isVisible(); });
            afterListClick = list->count();
            if (list->currentItem())
                selected = list->currentItem()->text().toStdString();
            twtest::SaveScreenshot(dialog, std::string("transfer_menu_clicks_selected_") + c.name);
            if (!ClickIntoName(name, "a click back into File name after the list") ||
                !Xdotool("Ctrl+A in File name", {"key", "ctrl+a"}) ||
                !Xdotool("the third path typed", {"type", "--delay", "15", third}) ||
                !Until("the third path with the completer's list shown",
                       [&] { return name->text().toStdString() == third && names->isVisible(); }))
                return;
            if (ClickOnX("a click on the send button", send))
                sent = Until("the dialog to close", [&] { return !open || !open->isVisible(); });
        });
        bed->Choose(c.action);
        ASSERT_TRUE(PumpUntil([&] { return answered; }, 60000)) << "waited 60 s for the upload dialog";
        EXPECT_EQ(afterAdd, 1) << "one click on Add lists the typed path";
        EXPECT_EQ(afterEnter, 2) << "Enter lists the next one";
        EXPECT_EQ(afterListClick, 2) << "one click in the list removes nothing (two would)";
        EXPECT_EQ(selected, second) << "one click in the list selects the file clicked";
        ASSERT_TRUE(sent) << "one click on the send button sends";
        auto arrived = [&] {
            return twtest::ReadFileContents(in + "/clicked.bin") == one && twtest::ReadFileContents(in + "/clicks.bin") == two &&
                   twtest::ReadFileContents(in + "/clicker.bin") == three;
        };
        EXPECT_TRUE(PumpUntil(arrived, 60000)) << "waited 60 s for the files at the receiver: " << bed->Screen()
                                               << twtest::RunProcess({"ls", "-la", in}).output;
        EXPECT_TRUE(PumpUntil([&] { return bed->Session()->CanStartFileTransfer(); }, 20000))
            << "waited 20 s for the transfer's end";
        ASSERT_TRUE(bed->KeyboardBack()) << "waited 60 s for the transfer to give the keyboard back";
        ASSERT_TRUE(bed->SaneAndClear()) << "waited for a cleared shell: " << bed->Screen()
                                         << DescribeProcessesUnder(getpid());
    }
}

// The Receive ASCII save dialog on a real display: with a typed name's
// completer list shown, one click on its Receive button starts the capture.
TEST_F(MainFrameTransferMenu, DISABLED_OneClickOnReceiveWithTheNameListShown)
{
    if (!twtest::HaveProgram("xdotool"))
        TW_SKIP_WITHOUT_PEER("xdotool is not installed");
    // A file the typed name starts, for the completer to list.
    bed->dir.Write("capture-old.txt", "old");
    const std::string capture = bed->dir.File("capture");
    bool answered = false, accepted = false;
    twtest::ModalAnswers answers;
    answers.Then([&](QWidget* dialog) {
        ClosedAtEnd closer(dialog, &answered);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        QPushButton* receive = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
        if (!name || !name->completer() || !receive || !closer.dialog) {
            ADD_FAILURE() << "the dialog lacks File name, its completer or the Receive button";
            return;
        }
        QWidget* names = name->completer()->popup();
        QPointer<QWidget> open(dialog);
        if (!Until("the dialog on the display", [&] { return dialog->windowHandle()->isExposed(); }) ||
            !ClickIntoName(name, "a click into File name") ||
            !Xdotool("Ctrl+A in File name", {"key", "ctrl+a"}) ||
            !Xdotool("the name typed", {"type", "--delay", "15", capture}) ||
            !Until("the name with the completer's list shown",
                   [&] { return name->text().toStdString() == capture && names->isVisible(); }))
            return;
        twtest::SaveScreenshot(dialog, "transfer_menu_receive_name_list");
        if (ClickOnX("a click on Receive", receive))
            accepted = Until("the dialog to close", [&] { return !open || !open->isVisible(); });
    });
    bed->Choose("actionTransferReceiveAscii");
    ASSERT_TRUE(PumpUntil([&] { return answered; }, 60000)) << "waited 60 s for the save dialog";
    ASSERT_TRUE(accepted) << "one click on Receive closes the dialog";
    // Chosen again while capturing, the entry ends the capture without asking.
    ASSERT_TRUE(PumpUntil([&] { return bed->Session()->IsCapturing(); }, 10000))
        << "waited 10 s for the capture to start";
    bed->Choose("actionTransferReceiveAscii");
    EXPECT_FALSE(bed->Session()->IsCapturing());
    struct stat st;
    EXPECT_EQ(stat(capture.c_str(), &st), 0) << "the capture was written to the typed name";
}

// rz at the shell with nothing listed: the dialog comes up; a full path
// typed and Add lists it, and OK sends it. With nothing listed OK tells
// why rz ends.
TEST_F(MainFrameTransferMenu, DISABLED_RzAsksAndAddTakesATypedPath)
{
    std::string in = bed->dir.File("in-typed");
    mkdir(in.c_str(), 0700);
    std::string bytes = RandomBytes(40000, 11);
    // Outside the upload folder the chooser starts in.
    twtest::TempDir elsewhere("tw-upload-elsewhere");
    const std::string path = elsewhere.Write("typed.bin", bytes);
    int listed = -1;
    std::string shown;
    twtest::ModalAnswers answers;
    answers.Then([&](QWidget* dialog) {
        ClosedAtEnd closer(dialog);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* add = dialog->findChild<QPushButton*>("pbtnAdd");
        auto* list = dialog->findChild<QListWidget*>("plistFilesToSend");
        ASSERT_TRUE(name && add && list);
        // Until File name has the keyboard: the dialog puts the name of a file
        // it selects into the field while the field does not have it.
        dialog->activateWindow();
        name->setFocus();
        if (!Until("the dialog on the display", [&] { return dialog->windowHandle()->isExposed(); }) ||
            !Until("File name to take the focus", [&] { return name->hasFocus(); }))
            return;
        QTest::keyClicks(name, QString::fromStdString(path));
        ASSERT_TRUE(PumpUntil([&] { return name->text().toStdString() == path; }, 10000))
            << "waited 10 s for the path in File name, which holds \"" << name->text().toStdString() << "\"";
        QTest::mouseClick(add, Qt::LeftButton);
        EXPECT_TRUE(PumpUntil([&] { return list->count() == 1; }, 10000)) << "waited 10 s for Add to list the path";
        listed = list->count();
        shown = listed > 0 ? list->item(0)->text().toStdString() : "";
        twtest::SaveScreenshot(dialog, "transfer_menu_typed_path");
        auto* buttons = dialog->findChild<QDialogButtonBox*>("pbuttonsOkCancel");
        ASSERT_TRUE(buttons);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    bed->Type("cd " + in + " && rz; echo rz-$?");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 20000)) << bed->Screen();
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(shown, path);
    EXPECT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(in + "/typed.bin") == bytes; }, 30000))
        << bed->Screen();
    ASSERT_TRUE(bed->Shows("rz-0", 20000)) << bed->Screen();

    // OK with nothing listed: rz is told the transfer is over, and the user why.
    twtest::ModalAnswers empty;
    empty.Then([](QWidget* dialog) {
        ClosedAtEnd closer(dialog);
        auto* buttons = dialog->findChild<QDialogButtonBox*>("pbuttonsOkCancel");
        ASSERT_TRUE(buttons);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    // rz can leave the terminal raw, where Return ends no line.
    ASSERT_TRUE(bed->SaneAndClear()) << "waited for a cleared shell: " << bed->Screen();
    bed->Type("rz; echo again-$?");
    ASSERT_TRUE(PumpUntil([&] { return empty.Done(); }, 20000)) << bed->Screen();
    EXPECT_TRUE(bed->Shows("No files were chosen: the Zmodem receiver was told the transfer is over.")) << bed->Screen();
    EXPECT_TRUE(bed->Shows("again-", 20000)) << bed->Screen();
    bed->Shot("transfer_menu_nothing_chosen");
}

// sz killed in the middle of a file: the receiver says the sender stopped,
// nothing of its protocol reaches the shell as typed input, and what the
// sender left on the line is not shown.
TEST_F(MainFrameTransferMenu, DISABLED_AKilledSenderLeavesTheShellClean)
{
    const std::string name = "killed-" + std::to_string(getpid()) + ".bin";
    bed->dir.Write(name, RandomBytes(32 << 20, 5));
    bed->Type("cd " + bed->dir.path() + " && sz -b " + name + "; echo sz-$?");
    const std::string landed = bed->down + "/" + name;
    struct stat st;
    ASSERT_TRUE(PumpUntil([&] { return stat(landed.c_str(), &st) == 0 && st.st_size > (1 << 20); }, 30000))
        << bed->Screen();
    std::vector<pid_t> senders = Descendants(getpid(), "sz");
    ASSERT_EQ(senders.size(), 1u) << bed->Screen();
    kill(senders[0], SIGKILL);
    ASSERT_TRUE(bed->Shows("The Zmodem sender stopped responding to the transfer requests.", 60000)) << bed->Screen();
    ASSERT_TRUE(bed->Shows("sz-137", 20000)) << bed->Screen();
    EXPECT_TRUE(PumpUntil([&] { return bed->Session()->CanStartFileTransfer(); }, 10000));
    ASSERT_TRUE(bed->KeyboardBack()) << "waited 60 s for the transfer to give the keyboard back";
    // sz left the line raw, as a killed program does: Ctrl+J ends the line.
    bed->View()->setFocus();
    QTest::keyClicks(bed->View(), "stty sane; echo after-$((1+1))");
    QTest::keyClick(bed->View(), Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(bed->Shows("after-2")) << bed->Screen();
    // The prompt after it: the shell has read all that came before the line.
    ASSERT_TRUE(bed->AtPrompt()) << bed->Screen();
    std::string screen = bed->Screen();
    bed->Shot("transfer_menu_killed_sender");
    EXPECT_EQ(screen.find("not found"), std::string::npos) << screen;
    // Nothing but the shell's text: no control bytes, no broken characters.
    std::string odd;
    Halyard::TermScreen* shown = bed->Session()->GetScreen();
    for (int r = 0; r < shown->GetRows(); ++r) {
        const Halyard::ITerminalRow* row = shown->GetRow(r);
        for (char32_t c : row->GetText(row->GetUsedLength()))
            if (c < 0x20 || c >= 0x7F)
                odd += std::to_string(uint32_t(c)) + " ";
    }
    EXPECT_EQ(odd, "") << screen;
}

// rb killed in the middle of a Ymodem send chosen from the Transfer menu: the send asks it a
// bounded number of times, says the receiver stopped, and gives the keyboard back. The block
// rb never read goes to the shell, as with any receiver killed outright (a file of one
// letter keeps that from running as commands), so the shell's state is not looked at.
TEST_F(MainFrameTransferMenu, AYmodemSendToAKilledRbGivesTheKeyboardBack)
{
    bed->dir.Write("big.bin", std::string(8 << 20, 'x'));
    const std::string in = bed->dir.File("in-killed");
    ASSERT_TRUE(bed->ReceiveIn(in, "rb")) << "waited for rb at the shell: " << bed->Screen();
    twtest::ModalAnswers answers;
    answers.Then([&](QWidget* dialog) {
        ClosedAtEnd closer(dialog);
        TypeFileName(dialog, "big.bin");
        PumpFor(100);
        auto* buttons = dialog->findChild<QDialogButtonBox*>("pbuttonsOkCancel");
        ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Ok)->isEnabled());
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    bed->Choose("actionTransferSendYmodem");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 60000)) << "the upload list was answered";
    const std::string landed = in + "/big.bin";
    struct stat st;
    ASSERT_TRUE(PumpUntil([&] { return stat(landed.c_str(), &st) == 0 && st.st_size > 200000; }, 60000))
        << "a part arrived\n" << bed->Screen();
    std::vector<pid_t> receivers = Descendants(getpid(), "rb");
    ASSERT_EQ(receivers.size(), 1u) << bed->Screen();
    kill(receivers[0], SIGKILL);
    ASSERT_TRUE(bed->Shows("The Ymodem receiver stopped responding to the transfer requests.", 60000))
        << bed->Screen();
    ASSERT_TRUE(bed->KeyboardBack()) << "waited 60 s for the transfer to give the keyboard back";
    EXPECT_TRUE(PumpUntil([&] { return bed->Session()->CanStartFileTransfer(); }, 10000))
        << "waited 10 s for the transfer to end";
    bed->Shot("transfer_menu_killed_receiver");
}

TEST(MainFrameTransferMenuOnX, ZmodemOnAnXServer)
{
    twtest::RunScreenshotsUnderXvfb("MainFrameTransferMenu.DISABLED_*",
                                    {"transfer_menu_typed_path", "transfer_menu_nothing_chosen",
                                     "transfer_menu_killed_sender", "transfer_menu_clicks_typed_zmodem",
                                     "transfer_menu_clicks_listed_kermit", "transfer_menu_clicks_selected_zmodem",
                                     "transfer_menu_receive_name_list"});
}

}  // namespace
