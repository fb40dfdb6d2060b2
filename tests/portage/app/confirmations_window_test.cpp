// The confirmations the program asks as a user meets them, through its
// window against sshd: each question is raised by its command and answered
// from the keyboard alone. It opens with the keyboard focus on one of its
// buttons; Escape keeps everything as it was, and Return answers with the
// button the question offers first: the file deleted or replaced, the queue
// emptied, the connection closed. The time the replace question stood open
// is no part of its row's elapsed time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>

#include <functional>
#include <string>
#include <vector>

#include "portage/documents/remote_document.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "window_user.h"

namespace {

using twtest::WindowUser;

// The queue's columns in their default places.
const int kElapsedColumn = 5;
const int kStatusColumn = 8;

class ConfirmationsOnX : public ::testing::Test {
protected:
    twtest::TempDir files{"confirmations-files"};
};

// A question of the program, its command and what its answer does.
struct Question {
    const char* name;
    std::function<void()> raise;
    std::function<bool()> asked;   // an answer is still to come
    std::function<bool()> done;    // what Return does has happened
    // The user takes this long before Return, then `after` is checked.
    int hesitateMs = 0;
    std::function<void()> after = [] {};
};

// A seconds count "HH:MM:SS" of the queue; -1 for another text.
int Seconds(const std::string& text)
{
    unsigned hours = 0, minutes = 0, seconds = 0;
    if (sscanf(text.c_str(), "%u:%u:%u", &hours, &minutes, &seconds) != 3)
        return -1;
    return int(hours * 3600 + minutes * 60 + seconds);
}

// The keyboard's focus: a button of the open question, by its text.
std::string FocusedButton(WindowUser& user)
{
    return user.Gui([]() -> std::string {
        QWidget* modal = QApplication::activeModalWidget();
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (modal == nullptr || button == nullptr || button->window() != modal)
            return std::string();
        return twtest::PlainMenuText(button->text()).toStdString();
    });
}

TEST_F(ConfirmationsOnX, DISABLED_EachQuestionAnswersTheKeyboard)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    const std::string remote = twtest::MakeAccountFolder(sshd, "confirmations-" + std::to_string(getpid()), files,
                                                         "a.txt", "the server's a\n");
    ASSERT_FALSE(remote.empty());
    twtest::AddAccountFile(sshd, remote, files, "gone.txt", "delete me\n");
    twtest::TempDir local("confirmations-local");
    local.Write("a.txt", "the local a\n");
    local.Write("l.txt", "delete me too\n");
    twtest::PortageRun run("D:\"Transfer Type\"=00000002\n"
                           "S:\"Initial Local Folder\"=" +
                           local.path() + "\n");
    int status = run.Run([&](WindowUser& user) {
        user.Gui([] { GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true); });
        ASSERT_TRUE(user.Connect("sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + remote,
                                 sshd.password(), "gone.txt"));
        QAbstractItemView* sessionList = user.FileList(user.SessionWindow());
        QAbstractItemView* localList = user.FileList(user.LocalWindow());
        QAbstractItemView* queue = user.Queue();
        RemoteDocument* session = user.Gui([&] { return user.SessionWindow()->findChild<RemoteDocument*>(); });
        ASSERT_TRUE(sessionList && localList && queue && session);
        // Far above what the copy itself takes on a loaded machine.
        const int hesitation = 8000;
        auto exists = [](const std::string& path) { return access(path.c_str(), F_OK) == 0; };
        auto pressDelete = [&](QWidget* window, QAbstractItemView* list, const std::string& row) {
            user.Activate(window);
            EXPECT_TRUE(user.ClickRow(list, row));
            QMenu* menu = user.ContextMenu(list, row);
            ASSERT_NE(menu, nullptr);
            EXPECT_TRUE(user.ClickMenuItem(menu, "Delete"));
        };
        const std::vector<Question> questions = {
            {"delete_on_the_server", [&] { pressDelete(user.SessionWindow(), sessionList, "gone.txt"); },
             [&] { return exists(remote + "/gone.txt"); }, [&] { return !exists(remote + "/gone.txt"); }},
            {"delete_in_the_local_folder", [&] { pressDelete(user.LocalWindow(), localList, "l.txt"); },
             [&] { return exists(local.File("l.txt")); }, [&] { return !exists(local.File("l.txt")); }},
            {"replace_a_local_file", [&] { EXPECT_TRUE(user.CopyIntoLocal({"a.txt"})); },
             [&] { return twtest::ReadFileContents(local.File("a.txt")) == "the local a\n"; },
             [&] { return twtest::ReadFileContents(local.File("a.txt")) == "the server's a\n"; }, hesitation,
             [&] {
                 // The last row is the copy that was answered.
                 auto cell = [&](int column) {
                     return user.Gui([&] {
                         QAbstractItemModel* model = queue->model();
                         return model->data(model->index(model->rowCount() - 1, column)).toString().toStdString();
                     });
                 };
                 EXPECT_TRUE(user.WaitFor([&] { return cell(kStatusColumn) == "Finished"; })) << cell(kStatusColumn);
                 std::string elapsed = cell(kElapsedColumn);
                 int seconds = Seconds(elapsed);
                 EXPECT_GE(seconds, 0) << elapsed;
                 EXPECT_LT(seconds, hesitation / 1000) << "the question's time counts as the copy's";
             }},
            {"remove_all_of_the_queue",
             [&] {
                 QMenu* menu = user.ContextMenu(queue);
                 ASSERT_NE(menu, nullptr);
                 EXPECT_TRUE(user.ClickMenuItem(menu, "Remove All"));
             },
             [&] { return user.Gui([&] { return queue->model()->rowCount() > 0; }); },
             [&] { return user.Gui([&] { return queue->model()->rowCount() == 0; }); }},
            {"disconnect",
             [&] {
                 user.Activate(user.SessionWindow());
                 EXPECT_TRUE(user.Menu({"&File", "&Disconnect"}));
             },
             [&] { return user.Gui([&] { return session->IsConnected(); }); },
             [&] { return user.Gui([&] { return !session->IsConnected(); }); }},
        };
        for (const Question& question : questions) {
            SCOPED_TRACE(question.name);
            for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
                question.raise();
                ASSERT_TRUE(user.WaitFor([&] { return user.Modal() != nullptr; }, 30000)) << "nothing was asked";
                std::string asked = user.DescribeModal();
                // The focus arrives once the question's window is active: a loaded machine takes a while.
                EXPECT_TRUE(user.WaitFor([&] { return !FocusedButton(user).empty(); }, 10000))
                    << asked << " opens with the focus off its buttons";
                if (key == Qt::Key_Return) {
                    user.Shot(user.Modal(), std::string("confirmation_") + question.name);
                    user.Pause(question.hesitateMs);
                }
                user.Key(nullptr, key);
                EXPECT_TRUE(user.WaitGone(10000)) << asked << " ignores " << (key == Qt::Key_Escape ? "Escape" : "Return");
                if (user.Modal() != nullptr)
                    user.Post([] {
                        if (QWidget* modal = QApplication::activeModalWidget())
                            modal->close();
                    });
                ASSERT_TRUE(user.WaitGone(10000));
                if (key == Qt::Key_Escape) {
                    // Nothing may change: a while for a copy's row to end.
                    user.Pause(500);
                    EXPECT_TRUE(question.asked()) << "Escape in " << asked << " went on";
                } else {
                    EXPECT_TRUE(user.WaitFor(question.done, 30000)) << "Return in " << asked << " did nothing";
                    question.after();
                }
            }
        }
    });
    EXPECT_EQ(status, 0);
    twtest::RunProcess({"rm", "-rf", remote});
}

TEST(Confirmations, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("ConfirmationsOnX.DISABLED_*",
                                    {"confirmation_delete_on_the_server", "confirmation_replace_a_local_file",
                                     "confirmation_disconnect"});
}

}  // namespace
