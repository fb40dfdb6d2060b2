// Cut, copy and paste, and drag and drop, in the session tree: checked on
// disk; and records the tree did not write, of any size or from another
// process.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QMimeData>

#include "session_tree_support.h"
#include "support/peer.h"
#include "support/xvfb_server.h"
#include "options/session_tree/tree_mime.h"

namespace {

using twtest::SessionTreeTest;

// The format name under which the tree puts its record on the clipboard and into drag data. The
// xclip command below passes the same word as its target, so the two must stay equal.
const char kFormat[] = "FolderTree";

// Gives each test the same small tree on disk, with sessions at the root, in two folders and in a
// subfolder. The tests act through the tree widget and then compare the listing of the sessions
// folder, so a change shown only in the widget does not pass.
class SessionTreeClipboard : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        Store({
            {"Dept/web01", "None", "SFTP", "w1"},
            {"Dept/Sub/db", "None", "SFTP", "db"},
            {"Other/b", "None", "SFTP", "b"},
            {"Other/a", "None", "SFTP", "a"},
            {"mail", "None", "SFTP", "m"},
        });
        // The manual order puts b before a, against the alphabet, so a test can tell a kept order
        // from a sorted one.
        StoreFolderData("Other", "", "b:a:");
    }
    TreePoint Middle(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        // The item is scrolled into view first, so that the centre of its rectangle is a point
        // within the visible part of the tree.
        tree->scrollToItem(item);
        QRect rect = tree->visualItemRect(item);
        return {rect.center().x(), rect.center().y()};
    }
    // Drags `from` onto `onto` with the modifiers: the action offered, then
    // the drop's result.
    int Drag(SessionTreeWidget* tree, const std::string& from, const std::string& onto, unsigned modifiers,
             bool* dropped = nullptr)
    {
        QMimeData* mime = nullptr;
        EXPECT_TRUE(tree->BuildDragData(ItemAt(tree, from), &mime, kFormat));
        // BuildDragData hands over a new object through the pointer; from here it is freed on
        // return, after the drop has read it.
        std::unique_ptr<QMimeData> owned(mime);
        QTreeWidgetItem* target = ItemAt(tree, onto);
        TreePoint at = Middle(tree, target);
        EXPECT_TRUE(tree->OnDragEnter(mime, kFormat));
        int action = tree->OnDragMove(mime, modifiers, at);
        // The drop is tried even when the move offered kDropNone, so callers that expect no drop
        // also show that forcing one changes nothing on disk.
        bool done = tree->OnDrop(mime, kFormat, action, at);
        if (dropped)
            *dropped = done;
        return action;
    }
};

TEST_F(SessionTreeClipboard, PastingACopyIntoItsOwnFolderNumbersIt)
{
    SessionTreeWidget* tree = MakeTree();
    // The names are expected in this order: the first paste finds web01 taken and makes "web01
    // (1)", the second finds both and makes "web01 (2)".
    for (const char* made : {"web01 (1).ini", "web01 (2).ini"}) {
        // Selected anew in each round, so the second copy is taken from web01 again and not from
        // whatever the paste left selected.
        Select(tree, {"Dept/web01"});
        tree->OnEditCopy();
        ASSERT_TRUE(tree->IsPasteAvailable());
        // The paste target is a session, not a folder; the copy has to land in the folder that
        // holds it.
        Select(tree, {"Dept/web01"});
        tree->OnEditPaste();
        EXPECT_NE(ListSessionsFolder().find(made), std::string::npos) << made << ListSessionsFolder();
    }
    EXPECT_NE(ItemAt(tree, "Dept/web01 (2)"), nullptr);
}

TEST_F(SessionTreeClipboard, AFolderCannotGoIntoItsOwnChild)
{
    SessionTreeWidget* tree = MakeTree();
    Select(tree, {"Dept"});
    tree->OnEditCut();
    Select(tree, {"Dept/Sub"});
    // Taken after the cut, so the comparison below covers the paste alone.
    std::string before = ListSessionsFolder();
    twtest::MessageBoxWatch watch;
    tree->OnEditPaste();
    EXPECT_EQ(watch.seen().code, 0x6109001Bu);
    EXPECT_EQ(ListSessionsFolder(), before);
    // Dragged, it is offered no drop at all, onto itself neither.
    EXPECT_EQ(Drag(tree, "Dept", "Dept/Sub", 0), kDropNone);
    EXPECT_EQ(Drag(tree, "Dept", "Dept", 0), kDropNone);
    EXPECT_EQ(ListSessionsFolder(), before);
}

TEST_F(SessionTreeClipboard, AMoveKeepsTheManualOrderOfTheTarget)
{
    // Set before the tree is made, so the tree is built under the manual order.
    GetGlobalConfig()->SetNumber("Connect Dialog Sort Order", kSortManual);
    SessionTreeWidget* tree = MakeTree();
    Select(tree, {"Dept/web01"});
    tree->OnEditCut();
    Select(tree, {"Other/b"});
    tree->OnEditPaste();
    std::string data = ReadSessionFile("Other/__FolderData__.ini");
    // The entry goes in right behind the session it was pasted on: "b:a:" with web01 pasted on b
    // becomes "b:web01:a:".
    EXPECT_NE(data.find("S:\"Session List\"=b:web01:a:"), std::string::npos) << data;
    // The source is checked too: web01.ini must no longer be listed behind Sub in Dept, or the
    // move would have been a copy.
    EXPECT_EQ(ListSessionsFolder().find("Dept:\nSub\nweb01.ini"), std::string::npos);
    EXPECT_NE(ItemAt(tree, "Other/web01"), nullptr);
    // Paste is off after a cut was pasted.
    EXPECT_FALSE(tree->IsPasteAvailable());
}

TEST_F(SessionTreeClipboard, DraggingMovesAndControlCopies)
{
    SessionTreeWidget* tree = MakeTree();
    bool dropped = false;
    EXPECT_EQ(Drag(tree, "mail", "Other", 0, &dropped), kDropMove);
    EXPECT_TRUE(dropped);
    EXPECT_NE(ListSessionsFolder().find("Other:\n__FolderData__.ini\na.ini\nb.ini\nmail.ini"), std::string::npos)
        << ListSessionsFolder();
    // The second drag starts from Other, where the first one has just put the session, so the two
    // steps cannot be swapped.
    EXPECT_EQ(Drag(tree, "Other/mail", "Dept", Qt::ControlModifier, &dropped), kDropCopy);
    EXPECT_TRUE(dropped);
    std::string ls = ListSessionsFolder();
    // The listing of Other is the same as before the drag; together with mail.ini appearing in
    // Dept this tells a copy from a move.
    EXPECT_NE(ls.find("Other:\n__FolderData__.ini\na.ini\nb.ini\nmail.ini"), std::string::npos) << ls;
    EXPECT_NE(ls.find("Dept:\nSub\n__FolderData__.ini\nmail.ini\nweb01.ini"), std::string::npos) << ls;
}

struct ModifierCase {
    const char* name;
    unsigned modifiers;
    int action;
};
// gtest finds this function by the type of its argument and prints the row's name in messages in
// place of the raw bytes of the struct.
void PrintTo(const ModifierCase& c, std::ostream* os) { *os << c.name; }

// Only no key or Alt alone moves, and only Control alone copies. Shift turns the drop off even
// together with Control, so testing for the Control bit alone would give a wrong answer for that
// row.
const ModifierCase kModifiers[] = {
    {"None", 0, kDropMove},
    {"Alt", Qt::AltModifier, kDropMove},
    {"Control", Qt::ControlModifier, kDropCopy},
    {"Shift", Qt::ShiftModifier, kDropNone},
    {"ControlShift", Qt::ControlModifier | Qt::ShiftModifier, kDropNone},
    {"Meta", Qt::MetaModifier, kDropNone},
    {"Keypad", Qt::KeypadModifier, kDropNone},
};

class DropModifiers : public ::testing::TestWithParam<ModifierCase> {};

TEST_P(DropModifiers, GiveTheDropAction)
{
    EXPECT_EQ(SessionTreeBase::DropActionFromModifiers(GetParam().modifiers), GetParam().action);
}

// gtest accepts only letters, digits and underscores in the names of parameterised tests, which is
// why the rows are called "ControlShift" and the like.
INSTANTIATE_TEST_SUITE_P(Cases, DropModifiers, ::testing::ValuesIn(kModifiers), twtest::NameOfCase());

TEST_F(SessionTreeClipboard, RecordsOfAnotherSizeAndForeignFormatsAreIgnored)
{
    SessionTreeWidget* tree = MakeTree();
    Select(tree, {"mail"});
    tree->OnEditCopy();
    // A record the tree wrote itself serves as the base, so 8199 and 8201 differ from a good one
    // in length and not in their leading bytes.
    QByteArray record = QApplication::clipboard()->mimeData()->data(kFormat);
    ASSERT_EQ(record.size(), 8200);
    std::string before = ListSessionsFolder();
    for (int size : {8199, 8201, 0}) {
        QByteArray other = record;
        // resize changes only this copy; `record` keeps its 8200 bytes for the next round.
        other.resize(size);
        auto* mime = new QMimeData;
        mime->setData(kFormat, other);
        // The clipboard takes ownership of `mime` here. The drag checks below may still use it, as
        // it is replaced only when the next round sets new data.
        QApplication::clipboard()->setMimeData(mime);
        Select(tree, {"Dept"});
        twtest::MessageBoxWatch watch;
        // A refusal's box would be answered within the paste.
        tree->OnEditPaste();
        EXPECT_FALSE(watch.seen().shown) << size;
        EXPECT_EQ(ListSessionsFolder(), before) << size;
        // The same sizes in drag data are no drop either.
        EXPECT_FALSE(tree->OnDragEnter(mime, kFormat)) << size;
        // Called although OnDragEnter has refused, so OnDrop has to check the size by itself.
        EXPECT_FALSE(tree->OnDrop(mime, kFormat, kDropMove, Middle(tree, ItemAt(tree, "Dept")))) << size;
    }
    // This one stays on the stack because it never goes to the clipboard, which would delete it.
    // Its text names a real session, so only the missing format can be the ground for refusal.
    QMimeData text;
    text.setText("Dept/web01");
    EXPECT_FALSE(tree->OnDragEnter(&text, kFormat));
    EXPECT_EQ(tree->OnDragMove(&text, 0, Middle(tree, ItemAt(tree, "Dept"))), kDropNone);
    EXPECT_FALSE(tree->OnDrop(&text, kFormat, kDropMove, Middle(tree, ItemAt(tree, "Dept"))));
    EXPECT_EQ(ListSessionsFolder(), before);
}

// Under the X server of the test below: the fixture record, put on the
// clipboard by xclip, names no item of this tree.
TEST_F(SessionTreeClipboard, DISABLED_AForeignRecordOnTheClipboard)
{
    SessionTreeWidget* tree = MakeTree();
    Select(tree, {"mail"});
    tree->OnEditCopy();
    std::string fixture =
        std::string(getenv("TW_SOURCE_DIR")) + "/tests/options/session_tree/fixtures/foreign_record.bin";
    // The path is passed as $0 and not pasted into the command, so blanks in it do no harm. xclip
    // stays in the background to serve the selection; with its output sent to /dev/null it holds
    // no pipe open that the caller might wait on.
    twtest::ProcessResult put = twtest::RunProcess(
        {"sh", "-c", "xclip -selection clipboard -t FolderTree -i \"$0\" </dev/null >/dev/null 2>&1", fixture});
    ASSERT_EQ(put.exitCode, 0);
    QByteArray seen;
    for (int i = 0; i < 200 && seen.size() != 8200; ++i) {
        // qWait runs the event loop, through which Qt hears that the selection has a new owner; a
        // plain sleep would not do. 200 rounds of 20 ms give it about four seconds.
        QTest::qWait(20);
        const QMimeData* now = QApplication::clipboard()->mimeData();
        // The clipboard may have no data to give at some moment; an empty array then keeps the
        // loop going.
        seen = now ? now->data(kFormat) : QByteArray();
    }
    ASSERT_EQ(seen.size(), 8200);
    std::string before = ListSessionsFolder();
    Select(tree, {"Dept"});
    twtest::MessageBoxWatch watch;
    tree->OnEditPaste();
    EXPECT_EQ(watch.seen().code, 0xE1090018u);
    EXPECT_NE(watch.seen().text.toStdString().find("'web01'"), std::string::npos);
    EXPECT_EQ(ListSessionsFolder(), before);
    // xclip serves the selection until the X server of the parent test ends.
}

TEST(SessionTreeClipboardX, AForeignRecordMatchesNoItem)
{
    twtest::XvfbServer xvfb;
    if (!xvfb.Start())
        TW_SKIP_WITHOUT_PEER(xvfb.why());
    // /proc/self/exe starts this same test program again with only the disabled test chosen. The
    // child needs the xcb platform and a real display, because handing a selection between two
    // processes goes through the X server.
    twtest::ProcessResult child = twtest::RunProcess(
        {"/proc/self/exe", "--gtest_filter=SessionTreeClipboard.DISABLED_AForeignRecordOnTheClipboard",
         "--gtest_also_run_disabled_tests"},
        "", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", xvfb.display()}, {"XAUTHORITY", xvfb.authorityFile()}});
    EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
    // gtest also ends with 0 when the filter matches nothing, so the exit code alone would hide a
    // renamed test. This line makes sure that one test did run.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

}  // namespace
