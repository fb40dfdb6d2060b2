// Drops on the transfer queue: refused without a session window, the files
// of other programs go to the one session window or to the window the
// "Select Destination" dialog names, the program's own items go down to the
// local window, and nothing is taken when there is nowhere to go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include "portage/core/gui_app_base.h"
#include "portage/dragdrop/drop_data.h"
#include "portage/dragdrop/queue_drop.h"
#include "widgets/widget_test_support.h"
#include "options/screenshot_support.h"

namespace {

// A frame without a real window. The tests need it only for its address, which tells at which
// window a drop or download was aimed.
class Frame : public TemplateFrame {
public:
    bool CreateFrameWindow() override { return true; }
    void AdoptDocument(TemplateDocument*) override {}
    void InitialUpdate(bool) override {}
};

// A window that records what was dropped on it.
class Window : public FileSystemDocumentBase {
public:
    Window(DocumentTemplate* owner, uint32_t id, const char* folder) : FileSystemDocumentBase(owner), m_id(id), m_folder(folder)
    {
        // The frame member is already constructed when the constructor body runs, so its address
        // can be handed to the base class here.
        SetFrame(&frame);
    }
    bool OnNewDocument() override { return true; }
    bool CanCloseFrame() override { return true; }
    uint32_t GetDocumentId() const override { return m_id; }
    // An empty folder is how a test makes a session window that the dialog must leave out.
    VString GetCurrentFolderPath() const override { return VString(m_folder.c_str()); }
    VString GetSessionName() const override { return VString(("session " + std::to_string(m_id)).c_str()); }
    VString GetHostName() const override { return VString("127.0.0.1"); }
    bool DropItems(TemplateFrame* at, const QMimeData* data) override
    {
        // The entry is true only when the call names this window's own frame and brings data.
        // Comparing drops with {true} therefore checks the number of drops, the target and the
        // data at once.
        drops.push_back(at == &frame && data != nullptr);
        return true;
    }
    bool DownloadItems(TemplateFrame* at, const FileObjectList& items) override
    {
        for (const auto& item : items)
            downloads.push_back(std::string(at == &frame ? "" : "elsewhere:") + item->GetParentPath() + "/" +
                                item->GetName());
        return true;
    }
    void OnTransferFinished(const FileObjectList&, const TransferCompletion&, TemplateFrame*, uint32_t, bool) override {}
    void RefreshAfterTransfer(const FileObjectList&, const TransferCompletion&, TemplateFrame*, uint32_t, bool) override
    {
    }
    void RemoveMovedItems(const FileObjectList&, bool) override {}

    Frame frame;
    std::vector<bool> drops;
    std::vector<std::string> downloads;

private:
    uint32_t m_id;
    std::string m_folder;
};

// Puts recorders in place of the dialog and the message boxes, so Drop runs through without
// waiting for a user, and a test can see what would have been shown.
class ScriptedQueueDrop : public QueueDropHandler {
public:
    using QueueDropHandler::QueueDropHandler;
    std::vector<std::vector<std::string>> dialogs;
    // The window id the dialog is to return. 0 stands for Cancel, so the windows in these tests
    // have ids from 1 up.
    uint32_t answer = 0;
    int noConnections = 0;

protected:
    bool ChooseDestination(const std::vector<QueueDestination>& rows, uint32_t& windowId) override
    {
        std::vector<std::string> shown;
        for (const QueueDestination& row : rows)
            shown.push_back(std::string(row.session.GetString()) + "|" + row.host.GetString() + "|" +
                            row.folder.GetString());
        dialogs.push_back(shown);
        windowId = answer;
        return answer != 0;
    }
    void ShowNoConnections() override { noConnections++; }
    void ShowFailure(const char* text) override { failures.push_back(text); }

public:
    std::vector<std::string> failures;
};

// The application with the session window the user is in.
class ActiveWindowApp : public GuiAppBase {
public:
    // Not owned. It stays null, meaning that no session window is active, until a test sets it.
    FileSystemDocumentBase* active = nullptr;
    FileSystemDocumentBase* GetActiveSessionWindow() const override { return active; }
};

class QueueDropTest : public ::testing::Test {
protected:
    QueueDropTest()
    {
        twtest::App();
        // The templates must be in place before a test makes a window, because each window is
        // given the local or the remote template as its owner.
        app.SetDocumentTemplates(std::make_unique<DocumentTemplate>(nullptr, nullptr),
                                 std::make_unique<DocumentTemplate>(nullptr, nullptr));
        // A drag as another program makes it: plain file URLs.
        desktop.setUrls({QUrl::fromLocalFile("/tmp/from-desktop.txt")});
        VUnknownPointer<FileAttributes> entry(new FileAttributes);
        entry->SetParentPath("/srv", -1);
        entry->SetName("a.txt");
        // The program's own drag: the entry /srv/a.txt, marked as coming from the window with id
        // 1. Tests that need the source window to exist open Session(1, ...).
        FillRemoteDragData(1, {entry}, &internal);
    }
    // The caller owns the window. Resetting the pointer is how a test closes a session.
    std::unique_ptr<Window> Session(uint32_t id, const char* folder)
    {
        return std::make_unique<Window>(app.GetRemoteTemplate(), id, folder);
    }

    ActiveWindowApp app;
    // Declared after app because members are constructed in this order and the handler is given
    // the address of app.
    ScriptedQueueDrop handler{&app};
    QMimeData desktop;
    QMimeData internal;
};

TEST_F(QueueDropTest, WithoutASessionWindowEveryDragIsRefused)
{
    // A local window is open, yet both drags are refused: it does not count as a session window.
    Window local(app.GetLocalTemplate(), 9, "/home");
    EXPECT_EQ(handler.DragEnter(&desktop), 0);
    EXPECT_EQ(handler.DragEnter(&internal), 0);
    QMimeData text;
    text.setText("not files");
    auto one = Session(1, "/srv");
    // A session window is open by now, so this refusal can only come from the format of the data.
    EXPECT_EQ(handler.DragEnter(&text), 0) << "neither format";
    EXPECT_EQ(handler.DragEnter(&desktop), 1);
}

TEST_F(QueueDropTest, DesktopFilesGoToTheOneSessionWindowWithoutADialog)
{
    auto one = Session(1, "/srv");
    ASSERT_EQ(handler.DragEnter(&desktop), 1);
    EXPECT_TRUE(handler.Drop(&desktop));
    // Exactly one drop arrived, at the window's own frame.
    EXPECT_EQ(one->drops, std::vector<bool>{true});
    EXPECT_TRUE(handler.dialogs.empty());
}

TEST_F(QueueDropTest, WithTwoWindowsTheDialogListsThoseWithAFolderAndNothingIsTakenWithoutOne)
{
    auto listed = Session(1, "/srv/data");
    // This window counts as open but has no folder, so three windows give only two rows.
    auto unlisted = Session(2, "");
    auto other = Session(3, "/home/ann");
    ASSERT_EQ(handler.DragEnter(&desktop), 1);
    // The answer is a window id and not a row number: window 3 is in the second row.
    handler.answer = 3;
    EXPECT_TRUE(handler.Drop(&desktop));
    ASSERT_EQ(handler.dialogs.size(), 1u);
    EXPECT_EQ(handler.dialogs[0],
              (std::vector<std::string>{"session 1|127.0.0.1|/srv/data", "session 3|127.0.0.1|/home/ann"}));
    EXPECT_EQ(other->drops.size(), 1u);
    EXPECT_TRUE(listed->drops.empty() && unlisted->drops.empty());

    // Cancel takes nothing.
    handler.answer = 0;
    handler.DragEnter(&desktop);
    // Returning false tells the caller that nothing was taken. The size of 1 below is still the
    // drop from before.
    EXPECT_FALSE(handler.Drop(&desktop));
    EXPECT_EQ(other->drops.size(), 1u);

    // No window has a folder: the message, nothing taken.
    listed.reset();
    other.reset();
    // Windows 2 and 4 are left, both without a folder. That is more than one window, so the direct
    // way to a single session does not apply, and there is no row to offer either.
    auto second = Session(4, "");
    handler.DragEnter(&desktop);
    EXPECT_FALSE(handler.Drop(&desktop));
    EXPECT_EQ(handler.noConnections, 1);
    EXPECT_TRUE(unlisted->drops.empty() && second->drops.empty());
}

TEST_F(QueueDropTest, TheProgramsOwnItemsGoDownToTheLocalWindowOrNowhere)
{
    auto one = Session(1, "/srv");
    handler.DragEnter(&internal);
    // A session window is open, but it is no target for the program's own items, and none is set
    // as active. The drop ends without a message.
    EXPECT_FALSE(handler.Drop(&internal)) << "no local window: nothing";
    EXPECT_TRUE(one->drops.empty());
    EXPECT_EQ(handler.noConnections, 0);
    Window local(app.GetLocalTemplate(), 9, "/home");
    handler.DragEnter(&internal);
    EXPECT_TRUE(handler.Drop(&internal));
    EXPECT_EQ(local.drops, std::vector<bool>{true});
    EXPECT_TRUE(one->drops.empty());
    // With a local window open the items are dropped there, and the download used in the next test
    // is not started.
    EXPECT_TRUE(one->downloads.empty());
}

TEST_F(QueueDropTest, WithoutALocalWindowTheOwnItemsGoToTheDownloadFolderOfTheWindowTheyCameFrom)
{
    auto one = Session(1, "/srv");
    auto two = Session(2, "/home/ann");
    // No session window active: nothing taken, nothing shown.
    handler.DragEnter(&internal);
    // The source window is open, but that alone is not enough: without an active session window
    // the drop is given up silently.
    EXPECT_FALSE(handler.Drop(&internal));
    EXPECT_TRUE(one->downloads.empty());
    EXPECT_TRUE(handler.failures.empty());

    // The source window is the active one.
    app.active = one.get();
    handler.DragEnter(&internal);
    EXPECT_TRUE(handler.Drop(&internal));
    EXPECT_EQ(one->downloads, std::vector<std::string>{"/srv/a.txt"});
    EXPECT_TRUE(one->drops.empty());

    // Another window is active: the entries still come from their own server.
    app.active = two.get();
    handler.DragEnter(&internal);
    EXPECT_TRUE(handler.Drop(&internal));
    // The id stored in the drag picks the window, not the active one, so the count of window 1
    // goes from 1 to 2 and window 2 gets nothing.
    EXPECT_EQ(one->downloads.size(), 2u);
    EXPECT_TRUE(two->downloads.empty());

    // The source window has closed.
    one.reset();
    handler.DragEnter(&internal);
    // Window 2 is still active, so the drop gets past that condition and fails on looking up id 1.
    // This case does show a message, unlike the one with no active window.
    EXPECT_FALSE(handler.Drop(&internal));
    EXPECT_EQ(handler.failures, std::vector<std::string>{"Invalid data: source session no longer exists."});
    EXPECT_TRUE(two->downloads.empty());
}

// Runs the real dialog, chooses the second row and presses Ok. With an empty name no screenshot is
// taken.
void ShowDialogAndChooseTheSecondRow(const std::string& shot)
{
    std::vector<QueueDestination> rows{{11, "work", "files.example.org", "/srv/data"},
                                       {12, "home", "127.0.0.1", "/home/ann"}};
    uint32_t chosen = 0;
    TransferQueueTargetDialog dialog(rows, &chosen);
    // DoModal does not return until the dialog is closed, so the checks and the click are queued
    // beforehand and run from the dialog's own event loop.
    QTimer::singleShot(50, [&] {
        auto* list = dialog.findChild<QTreeWidget*>("plistDestinations");
        auto* buttons = dialog.findChild<QDialogButtonBox*>("pbtnbox");
        ASSERT_TRUE(list && buttons);
        EXPECT_EQ(list->topLevelItemCount(), 2);
        EXPECT_FALSE(buttons->button(QDialogButtonBox::Ok)->isEnabled()) << "no row chosen yet";
        // Selecting the row from code must enable Ok just as a click would, so the dialog has to
        // react to the change of selection.
        list->topLevelItem(1)->setSelected(true);
        EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
        if (!shot.empty())
            twtest::SaveScreenshot(&dialog, shot);
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Select Destination");
    EXPECT_EQ(dialog.DoModal(), 1);
    // The result is the window id of the second row, 12, and not its index.
    EXPECT_EQ(chosen, 12u);
}

TEST(TransferQueueTargetDialog, OkWaitsForARowAndGivesItsWindow)
{
    twtest::App();
    ShowDialogAndChooseTheSecondRow("");
}

// The DISABLED_ prefix keeps this out of a normal run. The test below starts it by its full name.
TEST(TransferQueueTargetDialog, DISABLED_Screen)
{
    twtest::App();
    ShowDialogAndChooseTheSecondRow("select_destination");
}

TEST(TransferQueueTargetDialog, ScreenshotUnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("TransferQueueTargetDialog.DISABLED_Screen", {"select_destination"});
}

}  // namespace
