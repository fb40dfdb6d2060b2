/*
 * Drives VTreeView, and in the last test VTreeWidget, through direct calls and through simulated
 * keys, clicks and drops in shown windows. NamesView plays the owner: it keeps a row's name as the
 * item's user data, answers the view's questions from fields a test can set, and records what it
 * is told. Tree fills such a view with a fixed set of rows, focuses it and clears the recorded
 * changes, so that a test starts with "a" current and an empty record. The tests then act, turn
 * the event loop where a report or an editor's end comes late, and compare the records, the items
 * and the model as shown.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QStyle>
#include <QTest>

#include <string>
#include <vector>

#include "widgets/views/tree_model.h"
#include "widgets/views/tree_view.h"
#include "widgets/views/tree_widget.h"
#include "widget_test_support.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

// A view whose user data are the names of its rows; it records what the
// widget tells it.
class NamesView : public VTreeView {
public:
    // Names in the order the items were reported deleted.
    std::vector<std::string> deleted;
    // New current item first, then the old one.
    std::vector<std::pair<VTreeViewItem*, VTreeViewItem*>> changes;
    std::vector<std::string> ended;   // "<null>" for a cancelled edit
    std::vector<std::string> calls;
    // Nonzero refuses a change of selection. vetoExpansion does the same for expanding and for
    // collapsing.
    int vetoSelection = 0;
    int vetoExpansion = 0;
    // Below 0 the drop counts as not handled by OnDropEx and goes on to OnDrop; Qt::CopyAction
    // ends it there.
    int dropExAnswer = -1;

    NamesView()
    {
        // Add stores a text for column 0 only. Column 1 stays unset, so that its text has to come
        // from GetItemInfo.
        InsertColumn(0, "Name", Qt::AlignLeft, 150);
        InsertColumn(1, "Size", Qt::AlignRight, 60);
        // The toolkit's own format for dragged rows, accepted so that a drop of such rows gets as
        // far as the owner.
        AddMimeType("application/x-qabstractitemmodeldatalist");
        AddMimeType("text/plain");
        connect(this, &VTreeView::CurrentChanged,
                [this](VTreeViewItem* n, VTreeViewItem* o) { changes.push_back({n, o}); });
    }
    // Deletes the items while this class is still whole: once the base destructor runs,
    // OnDeleteItem would no longer reach the override here.
    ~NamesView() override { DeleteAllItems(); }

    // The pointer itself becomes the user data and Name reads through it later, so `name` has to
    // outlive the item; the tests pass string literals.
    VTreeViewItem* Add(VTreeViewItem* parent, const char* name)
    {
        VTreeViewItem* item = InsertItem(parent, 0, 0, const_cast<char*>(name));
        SetItemText(item, 0, name);
        return item;
    }
    // "-" stands for no item.
    static std::string Name(VTreeViewItem* item) { return item ? static_cast<const char*>(item->GetData()) : "-"; }

    // The size column shows the length of the name, so "a2" shows "2".
    void GetItemInfo(ItemInfoRequest* request) override
    {
        if (request->column == 1 && request->role == Qt::DisplayRole)
            request->value = QString::number(strlen(Name(request->item).c_str()));
    }
    void OnDeleteItem(VTreeViewItem* item) override { deleted.push_back(Name(item)); }
    int OnSelectionChanging(VTreeViewItem*, VTreeViewItem*) override { return vetoSelection; }
    int OnItemExpanding(VTreeViewItem*, uint32_t) override { return vetoExpansion; }
    int CompareItems(VTreeViewItem* a, VTreeViewItem* b) override { return Name(a).compare(Name(b)); }
    // 0 lets the edit begin.
    int OnBeginLabelEdit(VTreeViewItem*) override { return 0; }
    void OnEndLabelEdit(VTreeViewItem*, const char* text) override { ended.push_back(text ? text : "<null>"); }
    void OnBeginDrag(int, int) override { calls.push_back("begin-drag"); }
    void OnBeginRightDrag(int, int) override { calls.push_back("begin-right-drag"); }
    // Entering and moving are both accepted, so that what happens to the drop itself can be
    // tested.
    int OnDragEnter(const QMimeData*, uint32_t, const QPoint*) override { return Qt::CopyAction; }
    int OnDragMove(const QMimeData*, uint32_t, const QPoint*) override { return Qt::CopyAction; }
    void OnDragLeave() override { calls.push_back("leave"); }
    int OnDrop(const QMimeData* data, int, const QPoint*) override
    {
        calls.push_back("drop " + data->text().toStdString());
        return Qt::CopyAction;
    }
    int OnDropEx(const QMimeData*, int, int, const QPoint*) override
    {
        calls.push_back("drop-ex");
        return dropExAnswer;
    }
};

// Three top-level rows "a", "b", "c"; "a" holds "a1" and "a2", "a1" holds "a11".
struct AppFirst {
    // As a base of Tree this runs before the member `view` is built; a widget needs the
    // application object to exist first.
    AppFirst() { twtest::App(); }
};

struct Tree : AppFirst {
    NamesView view;
    VTreeViewItem *a, *a1, *a11, *a2, *b, *c;
    // The top-level rows go in first, then the children. The window has to be really shown before
    // the tests send it clicks, as those are aimed at row positions.
    Tree()
    {
        a = view.Add(nullptr, "a");
        b = view.Add(nullptr, "b");
        c = view.Add(nullptr, "c");
        a1 = view.Add(a, "a1");
        a11 = view.Add(a1, "a11");
        a2 = view.Add(a, "a2");
        view.resize(300, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
        // Focus makes the first row current, as a user change would.
        QCoreApplication::processEvents();
        view.changes.clear();
    }
    // In the viewport's coordinates, which is where the tests send their mouse and drop events.
    QPoint Centre(VTreeViewItem* item)
    {
        QRect r;
        view.GetItemRect(item, r);
        return r.center();
    }
};

// The number of recorded changes tells the timing: 1 and 2 straight after the two calls, still 2
// after the key press, and 3 once the loop has turned.
TEST(TreeView, ApiChangesNotifyAtOnceUserChangesAfterTheLoopTurns)
{
    Tree t;
    EXPECT_TRUE(t.view.SelectItem(t.b));
    ASSERT_EQ(t.view.changes.size(), 1u);
    // The old item is "a", which the focus made current in Tree's constructor.
    EXPECT_EQ(t.view.changes[0], std::make_pair(t.b, t.a));
    // Nothing changed: a null pair, still at once.
    EXPECT_TRUE(t.view.SelectItem(t.b));
    ASSERT_EQ(t.view.changes.size(), 2u);
    EXPECT_EQ(t.view.changes[1], std::make_pair(static_cast<VTreeViewItem*>(nullptr),
                                                static_cast<VTreeViewItem*>(nullptr)));

    QTest::keyClick(&t.view, Qt::Key_Down);
    EXPECT_EQ(t.view.changes.size(), 2u);
    QCoreApplication::processEvents();
    ASSERT_EQ(t.view.changes.size(), 3u);
    EXPECT_EQ(t.view.changes[2], std::make_pair(t.c, t.b));

    // With Control held, Up moves the current row from "c" back to "b" and this is not reported:
    // the count stays at 3.
    QTest::keyClick(&t.view, Qt::Key_Up, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.view.GetCurrentItem(), t.b);
    EXPECT_EQ(t.view.changes.size(), 3u);
}

// Rows inserted with their cells filled read as if each cell were set, and
// the view hears of the batch once; a cell set to the text it holds tells
// it nothing, a new text does.
TEST(TreeView, FilledRowsAndUnchangedTextsCostNoChangeReports)
{
    Tree t;
    QAbstractItemModel* model = t.view.model();
    int changed = 0, inserted = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    const char* names[] = {"d", "e", "f"};
    // The 3 is room, not a length: three Adds give three entries, and with the tree's own three
    // rows the model ends at 6.
    VArray<void*> data(3);
    for (const char* name : names)
        data.Add(const_cast<char*>(name));
    QIcon icon = t.view.style()->standardIcon(QStyle::SP_FileIcon);
    // The cells are set from within the insertion, which is why the model reports one insertion
    // and no changed data.
    t.view.InsertFilledItems(nullptr, 0, 0, data, [&](size_t index, VTreeViewItem* row) {
        VTreeView::SetNewItem(row, VTreeView::kMaskText | VTreeView::kMaskIcon, 0,
                              (std::string(names[index]) + " row").c_str(), icon);
    });
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(changed, 0);
    ASSERT_EQ(model->rowCount(), 6);
    for (int i = 0; i < 3; ++i) {
        // The new rows follow "a", "b" and "c", so they begin at row 3.
        QModelIndex cell = model->index(3 + i, 0);
        EXPECT_EQ(cell.data().toString().toStdString(), std::string(names[i]) + " row");
        EXPECT_FALSE(cell.data(Qt::DecorationRole).value<QIcon>().isNull()) << names[i];
    }

    VTreeViewItem* d = t.view.GetChildItemAt(nullptr, 3);
    ASSERT_EQ(NamesView::Name(d), "d");
    // The cell already holds "d row" from the filling, so the count stays at 0; the different text
    // below raises it to 1.
    t.view.SetItemText(d, 0, "d row");
    EXPECT_EQ(changed, 0);
    t.view.SetItemText(d, 0, "d again");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(model->index(3, 0).data().toString(), "d again");
    // A cell that never had a text is reported even when set empty.
    t.view.SetItemText(d, 1, "");
    EXPECT_EQ(changed, 2);
}

// A click and a key press are both tried under the veto, and neither may move the current row,
// change the selection or be reported.
TEST(TreeView, AnOwnerVetoPutsTheSelectionBack)
{
    Tree t;
    t.view.SelectItem(t.b);
    // Sets the selected state explicitly, so that the check for 3 further down has both bits to
    // find.
    t.view.SetItemState(t.b, VTreeView::kStateSelected, VTreeView::kStateSelected);
    // Drops the report of SelectItem, so that anything recorded from here on would come from a
    // refused change.
    t.view.changes.clear();
    t.view.vetoSelection = 1;
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, Qt::NoModifier, t.Centre(t.c));
    QTest::keyClick(&t.view, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.view.GetCurrentItem(), t.b);
    // The mask 3 reads both state bits at once: "b" keeps both and "c" has gained neither.
    EXPECT_EQ(t.view.GetItemState(t.b, 3), 3u);
    EXPECT_EQ(t.view.GetItemState(t.c, 3), 0u);
    EXPECT_TRUE(t.view.changes.empty());
    // The veto lasts one action only.
    t.view.vetoSelection = 0;
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, Qt::NoModifier, t.Centre(t.c));
    QCoreApplication::processEvents();
    EXPECT_EQ(t.view.GetCurrentItem(), t.c);
}

// Return is reported to the owner when no edit is open, and belongs to the editor while one is.
TEST(TreeView, LabelEditEndsWithTheTextOrNullAndReturnAloneIsReported)
{
    Tree t;
    int returns = 0;
    QObject::connect(&t.view, &VTreeView::ReturnKeyPressed, [&] { ++returns; });
    t.view.SelectItem(t.b);
    QTest::keyClick(&t.view, Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(t.view.findChild<QLineEdit*>(), nullptr);

    // The first turn submits with Return, the second cancels with Escape.
    for (bool submit : {true, false}) {
        ASSERT_TRUE(t.view.EditLabel(t.b));
        auto* editor = t.view.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // A second edit while one runs is refused.
        EXPECT_FALSE(t.view.EditLabel(t.c));
        editor->selectAll();
        QTest::keyClicks(editor, "renamed & co");
        // Becomes null when the editor is destroyed, which may happen only in a later turn of the
        // event loop.
        QPointer<QLineEdit> open(editor);
        QTest::keyClick(editor, submit ? Qt::Key_Return : Qt::Key_Escape);
        // The next edit may start once this one's editor is gone.
        twtest::PumpUntil([&open] { return open.isNull(); });
    }
    // The "&" arrives as typed, and the cancelled edit arrives as null although text had been
    // entered.
    EXPECT_EQ(t.view.ended, (std::vector<std::string>{"renamed & co", "<null>"}));
    // Still the one Return from before the edits: the one that submitted the text is not reported
    // as well.
    EXPECT_EQ(returns, 1);
    // The model keeps its text: the owner renames.
    EXPECT_EQ(t.view.model()->data(t.view.ProxyIndexOf(t.b)).toString(), "b");
}

// An edit the owner agreed to but the toolkit refused, as while a click's
// delayed edit is pending, ends for the owner, which would else wait for
// its end and keep a row made for the edit.
TEST(TreeView, AnEditTheToolkitRefusesEndsForTheOwner)
{
    Tree t;
    // With this trigger Qt starts an edit a moment after a click on a row that is already
    // selected. That is why "b" is selected first and then clicked, and the pending edit then
    // stands in the way of EditLabel.
    t.view.setEditTriggers(QAbstractItemView::SelectedClicked);
    t.view.SelectItem(t.b);
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, Qt::NoModifier, t.Centre(t.b));
    // The owner agreed through OnBeginLabelEdit, yet the result is false, and the owner hears one
    // end with null.
    EXPECT_FALSE(t.view.EditLabel(t.c));
    EXPECT_EQ(t.view.findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(t.view.ended, (std::vector<std::string>{"<null>"}));
}

TEST(TreeView, ADropReachesTheOwnerAndLeavesTheModel)
{
    Tree t;
    // With -1 the drop goes on from OnDropEx to OnDrop, so both are recorded; with CopyAction only
    // "drop-ex" is.
    for (int answer : {-1, int(Qt::CopyAction)}) {
        t.view.calls.clear();
        t.view.dropExAnswer = answer;
        // The toolkit's own row data, which a plain model would insert.
        QModelIndexList rows{t.view.ProxyIndexOf(t.c)};
        QMimeData* data = t.view.model()->mimeData(rows);
        data->setText("payload");
        // The events only point to `data`, so it is deleted at the end of the turn, after both
        // were sent.
        QDropEvent drop(t.Centre(t.a), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QDragEnterEvent enter(t.Centre(t.a), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(t.view.viewport(), &enter);
        QCoreApplication::sendEvent(t.view.viewport(), &drop);
        // Holds for both answers: the event says that nothing was taken even when the owner
        // answered CopyAction.
        EXPECT_EQ(drop.dropAction(), Qt::IgnoreAction);
        std::vector<std::string> expected{"drop-ex"};
        if (answer < 0)
            expected.push_back("drop payload");
        EXPECT_EQ(t.view.calls, expected);
        // Three rows at the top and two under "a", as built: the row data in the drop was not
        // inserted.
        EXPECT_EQ(t.view.GetChildCount(nullptr), 3);
        EXPECT_EQ(t.view.GetChildCount(t.a), 2);
        delete data;
    }
}

// Children go from last to first, each after its own descendants: "a2", then "a11" before its
// parent "a1", and "a" at the end.
TEST(TreeView, DeletingAnItemNotifiesEachDescendantFirst)
{
    Tree t;
    EXPECT_TRUE(t.view.DeleteItem(t.a));
    EXPECT_EQ(t.view.deleted, (std::vector<std::string>{"a2", "a11", "a1", "a"}));
    // A deleted descendant can no longer be found by its user data, which would otherwise lead to
    // a dead item.
    EXPECT_EQ(t.view.FindItem(VTreeView::kFindByData, nullptr, const_cast<char*>("a11")), nullptr);
    EXPECT_EQ(t.view.GetChildCount(nullptr), 2);
    // "c" moves up from row 2 to row 1 once "a" is gone.
    EXPECT_EQ(t.view.GetItemRow(t.c), 1);
    EXPECT_EQ(t.view.GetChildItemAt(nullptr, 1), t.c);
}

// The calls have to answer without touching the tree, so the later checks still find the rows that
// Tree built.
TEST(TreeView, NullItemsAndBadIndexesAnswerFalseOrNull)
{
    Tree t;
    EXPECT_FALSE(t.view.DeleteItem(nullptr));
    EXPECT_FALSE(t.view.SetItem(nullptr, 1, 0, "x", 0, QIcon()));
    EXPECT_FALSE(t.view.SetItemText(t.a, -1, "x"));
    EXPECT_FALSE(t.view.SelectItem(nullptr));
    EXPECT_FALSE(t.view.Expand(nullptr, true));
    EXPECT_FALSE(t.view.EditLabel(nullptr));
    EXPECT_FALSE(t.view.SetItemState(nullptr, 1, 1));
    EXPECT_EQ(t.view.GetItemState(nullptr, 3), 0u);
    EXPECT_EQ(t.view.GetNextSiblingItem(nullptr), nullptr);
    EXPECT_EQ(t.view.GetChildItemAt(nullptr, -1), nullptr);
    // "b" has no children, so even index 0 is out of range; at the top level the last valid index
    // is 2.
    EXPECT_EQ(t.view.GetChildItemAt(t.b, 0), nullptr);
    EXPECT_EQ(t.view.GetChildItemAt(nullptr, 3), nullptr);
    // 7 is not a kind of search the view knows, so nothing is found although a row is called "a".
    EXPECT_EQ(t.view.FindItem(7, "a", nullptr), nullptr);
    // A null text finds the first row rather than nothing.
    EXPECT_EQ(t.view.FindItem(VTreeView::kFindByText, nullptr, nullptr), t.a);
    EXPECT_EQ(t.view.HitTest(-5, -5), nullptr);
    // Deleting a column that does not exist counts as done; the view has two.
    EXPECT_TRUE(t.view.DeleteColumn(9));
    EXPECT_EQ(t.view.model()->headerData(9, Qt::Horizontal, Qt::DisplayRole), QVariant());
    VArray<void*> none;
    // Inserting no rows succeeds and adds none.
    EXPECT_TRUE(t.view.InsertItems(nullptr, 0, 0, none));
    EXPECT_EQ(t.view.GetChildCount(nullptr), 3);
}

TEST(TreeView, ItemApiWalksFindsAndSorts)
{
    Tree t;
    // Cells not stored in the item come from the owner.
    EXPECT_EQ(t.view.model()->data(t.view.ProxyIndexOf(t.a2, 1)).toString(), "2");
    EXPECT_EQ(t.view.model()->data(t.view.ProxyIndexOf(t.a2, 1), Qt::TextAlignmentRole).toInt(), Qt::AlignRight);
    // The cursor belongs to the parent: any child continues the walk.
    EXPECT_EQ(t.view.GetFirstChildItem(nullptr), t.a);
    // Passing "c" gives "b" because the walk stood at "a"; the next call gives "c", and the one
    // after it null.
    EXPECT_EQ(t.view.GetNextSiblingItem(t.c), t.b);
    EXPECT_EQ(t.view.GetNextSiblingItem(t.a), t.c);
    EXPECT_EQ(t.view.GetNextSiblingItem(t.a), nullptr);
    // The search by text ignores case: "B" finds "b".
    EXPECT_EQ(t.view.FindItem(VTreeView::kFindByText, "B", nullptr), t.b);

    std::vector<std::string> order;
    // With false the iterator visits every item, a parent before its children, collapsed branches
    // included.
    VTreeViewIterator all(&t.view, false);
    for (VTreeViewItem* item; all.Next(item);)
        order.push_back(NamesView::Name(item));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a1", "a11", "a2", "b", "c"}));

    t.view.SetItemState(t.a2, VTreeView::kStateSelected, VTreeView::kStateSelected);
    // With true it returns selected items only, here the single "a2", and then false.
    VTreeViewIterator selected(&t.view, true);
    VTreeViewItem* only = nullptr;
    EXPECT_TRUE(selected.Next(only));
    EXPECT_EQ(only, t.a2);
    EXPECT_FALSE(selected.Next(only));

    // A later item with the same user data takes over the map entry.
    VTreeViewItem* twin = t.view.Add(nullptr, "a");
    EXPECT_EQ(t.view.FindItem(VTreeView::kFindByData, nullptr, const_cast<char*>("a")), twin);
    VTreeViewItem* zed = t.view.Add(nullptr, "0");
    // The top level is now "0", "a", "a", "b", "c", which puts "c" at row 4.
    t.view.SortItems();
    EXPECT_EQ(t.view.ItemAt(t.view.model()->index(0, 0)), zed);
    EXPECT_EQ(t.view.ItemAt(t.view.model()->index(4, 0)), t.c);
}

// Sorting moves the rows themselves: each item keeps its children, its
// selection and expansion, and answers the row it is shown at.
TEST(TreeView, SortingMovesItemsWithTheirStateAndRows)
{
    struct Case {
        const char* name;
        Qt::SortOrder order;
        std::vector<std::string> top, underA;
    };
    const Case cases[] = {
        {"ascending", Qt::AscendingOrder, {"0", "a", "b", "c"}, {"a0", "a1", "a2"}},
        {"descending", Qt::DescendingOrder, {"c", "b", "a", "0"}, {"a2", "a1", "a0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Tree t;
        VTreeViewItem* zed = t.view.Add(nullptr, "0");
        VTreeViewItem* a0 = t.view.Add(t.a, "a0");
        // "a" is opened so that its child "a2" can be current and be found on screen at the end.
        ASSERT_TRUE(t.view.Expand(t.a, true));
        ASSERT_TRUE(t.view.SelectItem(t.a2));
        // "c" is selected without being current, so that selection and current row are followed
        // separately.
        t.view.SetItemState(t.c, VTreeView::kStateSelected, VTreeView::kStateSelected);
        // SortItems takes its direction from the header's sort indicator, so this has to come
        // first.
        t.view.header()->setSortIndicator(0, k.order);
        t.view.SortItems();

        QAbstractItemModel* shown = t.view.model();
        // Reads the names in the order the view's model shows them, not in the order the items
        // were added.
        auto names = [&](VTreeViewItem* parent) {
            std::vector<std::string> out;
            QModelIndex under = parent ? t.view.ProxyIndexOf(parent) : QModelIndex();
            for (int i = 0; i < shown->rowCount(under); ++i)
                out.push_back(NamesView::Name(t.view.ItemAt(shown->index(i, 0, under))));
            return out;
        };
        EXPECT_EQ(names(nullptr), k.top);
        EXPECT_EQ(names(t.a), k.underA);
        EXPECT_EQ(names(t.a1), std::vector<std::string>{"a11"});
        for (VTreeViewItem* item : {zed, t.a, t.b, t.c, a0, t.a1, t.a2, t.a11}) {
            SCOPED_TRACE(NamesView::Name(item));
            // The row in the shown model, the item's own row and the lookup by row have to agree
            // for each item; one left stale by the sort would fail here.
            int row = t.view.ProxyIndexOf(item).row();
            EXPECT_EQ(t.view.GetItemRow(item), row);
            EXPECT_EQ(t.view.GetChildItemAt(item->GetParent(), row), item);
        }
        EXPECT_EQ(t.view.GetCurrentItem(), t.a2);
        EXPECT_EQ(t.view.GetItemState(t.c, VTreeView::kStateSelected), VTreeView::kStateSelected);
        EXPECT_EQ(t.view.GetItemState(t.b, VTreeView::kStateSelected), 0u);
        EXPECT_TRUE(t.view.isExpanded(t.view.ProxyIndexOf(t.a)));
        // "a1" was never expanded and must not have picked up that state from another row.
        EXPECT_FALSE(t.view.isExpanded(t.view.ProxyIndexOf(t.a1)));
        // Shown where the model says: the current row is painted at a2's place.
        QRect r;
        // Goes from item to rectangle and back through HitTest, so the position on screen is
        // checked as well as the indexes.
        ASSERT_TRUE(t.view.GetItemRect(t.a2, r));
        EXPECT_EQ(t.view.HitTest(r.center().x(), r.center().y()), t.a2);
    }
}

// Runs of rows each in order, merged, end where one sort of them all puts
// them: names found equal keep the order they came in, and the current row
// stays with its item.
TEST(TreeView, RunsOfSortedRowsMergeAsOneSortPutsThem)
{
    // Declared before the view, for the same reason Tree has it as a base.
    AppFirst app;
    NamesView view;
    auto addAll = [&](std::initializer_list<const char*> names) {
        std::vector<VTreeViewItem*> added;
        for (const char* name : names)
            added.push_back(view.Add(nullptr, name));
        return added;
    };
    // Rows 0 to 2. The runs after it take rows 3 to 5, 6 to 7 and 8, each already in order.
    std::vector<VTreeViewItem*> first = addAll({"c", "m", "x"});
    ASSERT_TRUE(view.SelectItem(first[1]));
    std::vector<VTreeViewItem*> second = addAll({"a", "b", "m"});
    std::vector<VTreeViewItem*> third = addAll({"c", "y"});
    std::vector<VTreeViewItem*> fourth = addAll({"b"});
    // The row at which each run starts; a run ends where the next begins, and the last one at the
    // final row.
    view.SortItems({0, 3, 6, 8});
    QAbstractItemModel* shown = view.model();
    std::vector<VTreeViewItem*> rows;
    for (int i = 0; i < shown->rowCount(); ++i)
        rows.push_back(view.ItemAt(shown->index(i, 0)));
    // Reads a, b, b, c, c, m, m, x, y. Of the two "b" the second run's comes before the fourth's,
    // and of the two "m" the first run's before the second's, as they were added.
    const std::vector<VTreeViewItem*> expected = {second[0], second[1], fourth[0], first[0], third[0],
                                                  first[1],  second[2], first[2],  third[1]};
    EXPECT_EQ(rows, expected);
    for (VTreeViewItem* item : rows)
        EXPECT_EQ(view.GetItemRow(item), view.ProxyIndexOf(item).row()) << NamesView::Name(item);
    EXPECT_EQ(view.GetCurrentItem(), first[1]);
}

// Two selected rows of two columns make four selected cells, but the count and the list have to
// give two items.
TEST(TreeView, AFullRowSelectionCountsItemsNotCells)
{
    Tree t;
    t.view.SetFullRowSelect();
    t.view.SetItemState(t.b, VTreeView::kStateSelected, VTreeView::kStateSelected);
    t.view.SetItemState(t.c, VTreeView::kStateSelected, VTreeView::kStateSelected);
    EXPECT_EQ(t.view.GetSelectedCount(), 2);
    EXPECT_EQ(t.view.GetSelectedItems(), (QList<VTreeViewItem*>{t.b, t.c}));
}

TEST(TreeView, ExpansionVetoesAndCollapsingTheCurrentItemsParent)
{
    Tree t;
    std::vector<uint32_t> expanded;
    QObject::connect(&t.view, &VTreeView::ItemExpanded,
                     [&](VTreeViewItem*, uint32_t flags) { expanded.push_back(flags); });
    t.view.vetoExpansion = 1;
    // A refused expansion answers false and ItemExpanded is not emitted.
    EXPECT_FALSE(t.view.Expand(t.a, true));
    EXPECT_TRUE(expanded.empty());
    t.view.vetoExpansion = 0;
    EXPECT_TRUE(t.view.Expand(t.a, true));
    EXPECT_TRUE(t.view.Expand(t.a1, true));
    t.view.SelectItem(t.a11);
    t.view.vetoExpansion = 1;
    // The same veto covers collapsing: "a" stays open.
    t.view.Expand(t.a, false);
    EXPECT_TRUE(t.view.isExpanded(t.view.ProxyIndexOf(t.a)));
    t.view.vetoExpansion = 0;
    // Collapsing "a" hides the current "a11", so the current row moves up to "a", the row that is
    // still visible.
    t.view.Expand(t.a, false);
    EXPECT_EQ(t.view.GetCurrentItem(), t.a);
    // 2 for each of the two expansions and 1 for the collapse; the vetoed attempts left no entry.
    EXPECT_EQ(expanded, (std::vector<uint32_t>{2, 2, 1}));
    // An unloaded folder keeps its expander through the proxy.
    t.view.SetItem(t.b, VTreeView::kMaskChildren, 0, nullptr, 1, QIcon());
    EXPECT_TRUE(t.view.model()->hasChildren(t.view.ProxyIndexOf(t.b)));
    // The model's answer comes from the flag set above, while this one asks for real child items,
    // and "b" has none.
    EXPECT_FALSE(t.view.ItemHasChildren(t.b));
}

// The edited text goes out through OnEndLabelEdit and the item keeps its own, so renaming is left
// to the receiver.
TEST(TreeWidget, EditsGoToTheReceiverNotTheItem)
{
    twtest::App();
    VTreeWidget tree;
    auto* item = new QTreeWidgetItem(&tree, QStringList{"old"});
    // Items of a QTreeWidget are not editable by default, and without the flag editItem would open
    // no editor.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    std::vector<std::string> ended;
    // A null text marks a cancelled edit, so an edit submitted empty can still be told apart from
    // it.
    QObject::connect(&tree, &VTreeWidget::OnEndLabelEdit, [&](QTreeWidgetItem*, const wchar_t* text) {
        ended.push_back(text ? QString::fromWCharArray(text).toStdString() : "<null>");
    });
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        tree.editItem(item);
        auto* editor = tree.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText("new");
        QPointer<QLineEdit> open(editor);
        QTest::keyClick(editor, key);
        twtest::PumpUntil([&open] { return open.isNull(); });
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"new", "<null>"}));
    // Still "old" although the first turn submitted "new".
    EXPECT_EQ(item->text(0), "old");
}

}  // namespace
