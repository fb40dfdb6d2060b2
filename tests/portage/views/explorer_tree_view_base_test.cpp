// The folder tree's logic on a real local folder, through a toolkit half
// that keeps its nodes in memory: the chain down to the first folder,
// children listed once and then served from the loaded node, the nearest
// ancestor after the shown folder went away, the tree built along a deep
// folder without listings, and a refused selection rolled back.
#include "portage/views/explorer_tree_view_base.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QObject>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../engine/engine_test_app.h"
#include "../documents/document_test_support.h"
#include "../documents/quiet_local_document.h"
#include "portage/documents/local_document.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// Frees its data and, through the unique pointers, the whole branch below it. Each node lives in
// its own allocation, so a raw pointer handed out as a Node stays good while siblings are added or
// removed around it. `hasChildren` holds what the logic announced, which may be true while
// `children` is still empty.
struct TreeNode {
    ExtraTVInfo* data = nullptr;
    TreeNode* parent = nullptr;
    std::vector<std::unique_ptr<TreeNode>> children;
    bool hasChildren = false;
    bool expanded = false;
    ~TreeNode() { delete data; }
};

class RecordingTreeView : public ExplorerTreeViewBase {
public:
    using ExplorerTreeViewBase::ExplorerTreeViewBase;
    ~RecordingTreeView() override { top.clear(); }

    std::vector<std::unique_ptr<TreeNode>> top;
    TreeNode* selected = nullptr;
    bool vetoSelection = false;
    // The sibling list and the index that GetNextSibling last returned. The list is only compared
    // by address and the index is checked against the node before use, so deletions need not reset
    // it.
    mutable std::pair<const void*, size_t> walk{nullptr, 0};

    // Takes over `data`, which the node deletes later. A null parent puts the node at the top
    // level, otherwise it goes at the end of the parent's children.
    Node InsertItem(Node parent, ExtraTVInfo* data, bool hasChildren) override
    {
        auto node = std::make_unique<TreeNode>();
        node->data = data;
        node->parent = static_cast<TreeNode*>(parent);
        node->hasChildren = hasChildren;
        // Taken before the move below, which leaves `node` empty.
        TreeNode* made = node.get();
        (parent ? static_cast<TreeNode*>(parent)->children : top).push_back(std::move(node));
        return made;
    }
    // The node must still be in its parent's list, or at the top level when it has no parent,
    // since the search result is erased unchecked.
    void DeleteItem(Node node) override
    {
        auto* n = static_cast<TreeNode*>(node);
        auto& list = n->parent ? n->parent->children : top;
        // Done before the erase because Contains walks up through parent pointers, and those nodes
        // are about to be freed. The selection is dropped without a call to OnSelChanged.
        if (Contains(n, selected))
            selected = nullptr;
        list.erase(std::find_if(list.begin(), list.end(), [n](const auto& p) { return p.get() == n; }));
    }
    void DeleteChildren(Node node) override
    {
        auto* n = static_cast<TreeNode*>(node);
        // A selection on the node itself survives, as only the nodes below it go. `hasChildren` is
        // left as it was.
        if (selected && selected != n && Contains(n, selected))
            selected = nullptr;
        n->children.clear();
    }
    // Through the toolkit's selection path: asked, then told.
    void SelectItem(Node node) override
    {
        // Choosing the selected node again reports nothing, so OnSelChanged runs just for real
        // changes.
        if (node == selected)
            return;
        Node previous = selected;
        // Set before OnSelChanged, because the logic may select another node from inside that call
        // to roll back. Assigning afterwards would overwrite the rollback.
        selected = static_cast<TreeNode*>(node);
        OnSelChanged(node, previous);
    }
    Node GetRootItem() const override { return top.empty() ? nullptr : top.front().get(); }
    // A walk asks for each next sibling in turn, so the place of the last one
    // is kept, as the toolkit's view does: a folder of many thousands (a
    // busy /tmp) would otherwise cost a search per step.
    Node GetNextSibling(Node node) const override
    {
        auto* n = static_cast<TreeNode*>(node);
        const auto& list = n->parent ? n->parent->children : top;
        // With three siblings, asking after the first one searches, returns index 1 and remembers
        // it. Asking after that node then matches the remembered place and returns index 2 with no
        // search. A node that isn't found gives the list's size, which the next test turns into
        // null.
        size_t at = walk.first == &list && walk.second < list.size() && list[walk.second].get() == n
                        ? walk.second
                        : size_t(std::find_if(list.begin(), list.end(), [n](const auto& p) { return p.get() == n; }) -
                                 list.begin());
        if (at + 1 >= list.size())
            return nullptr;
        walk = {&list, at + 1};
        return list[at + 1].get();
    }
    Node GetChildItem(Node node) const override
    {
        auto* n = static_cast<TreeNode*>(node);
        return n->children.empty() ? nullptr : n->children.front().get();
    }
    Node GetSelectedItem() const override { return selected; }
    ExtraTVInfo* GetItemData(Node node) const override { return static_cast<TreeNode*>(node)->data; }
    // Answers from the nodes really present, not from the `hasChildren` flag: a folder announced
    // as having children but not yet listed gives false.
    bool ItemHasChildren(Node node) const override { return !static_cast<TreeNode*>(node)->children.empty(); }
    void SortItems() override {}
    void Expand(Node node) override { static_cast<TreeNode*>(node)->expanded = true; }
    void Collapse(Node node) override { static_cast<TreeNode*>(node)->expanded = false; }
    // Keeps only whether the count is above zero. No nodes are added or removed.
    void SetChildCount(Node node, int count) override { static_cast<TreeNode*>(node)->hasChildren = count > 0; }
    void SetRedraw(bool) override {}
    void Repaint() override {}
    bool HasFocus() const override { return true; }
    void EditLabel(Node node) override { OnBeginLabelEdit(node); }
    void SetBusyCursor(bool) override {}

    // A user's expansion: asked first.
    bool UserExpand(TreeNode* node)
    {
        // The logic fills in the children during this call, so they can be read as soon as
        // UserExpand returns true. On a refusal `expanded` keeps its value. Expand, which the
        // logic calls itself, asks nothing.
        if (!OnItemExpanding(node, true))
            return false;
        node->expanded = true;
        return true;
    }
    // Goes down one level per name, starting with "/" at the top, and gives null as soon as a name
    // is missing. An empty path gives null as well.
    TreeNode* Find(const std::vector<std::string>& path)
    {
        const std::vector<std::unique_ptr<TreeNode>>* level = &top;
        TreeNode* found = nullptr;
        for (const std::string& name : path) {
            found = nullptr;
            for (const auto& node : *level)
                if (Name(node.get()) == name)
                    found = node.get();
            if (!found)
                return nullptr;
            level = &found->children;
        }
        return found;
    }
    // Sorted by name so that tests can compare against a fixed list: SortItems does nothing here,
    // and the nodes stay in the order they were inserted.
    std::vector<std::string> Children(TreeNode* node)
    {
        std::vector<std::string> out;
        for (const auto& child : node->children)
            out.push_back(Name(child.get()));
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string Name(TreeNode* node)
    {
        const char* name = node->data->item->GetName();
        // The root folder has an empty name and is shown as "/", which is also the first element
        // Split produces, so Find can match it.
        return *name ? name : "/";
    }

private:
    // Climbs from `node` towards the top. A node contains itself, and a null `node` gives false,
    // so DeleteItem needs no test for a missing selection.
    static bool Contains(TreeNode* root, TreeNode* node)
    {
        for (TreeNode* up = node; up; up = up->parent)
            if (up == root)
                return true;
        return false;
    }
};

// Refuses to show the folders named in `refused`.
class RefusingDocument : public twtest::QuietLocalDocument {
public:
    using QuietLocalDocument::QuietLocalDocument;
    // Compared with the folder's bare name, so an entry refuses folders of that name at whatever
    // depth.
    std::vector<std::string> refused;
    bool ShowFolder(TemplateFrame* frame, FileAttributes* folder) override
    {
        if (folder && std::find(refused.begin(), refused.end(), folder->GetName()) != refused.end())
            return false;
        return QuietLocalDocument::ShowFolder(frame, folder);
    }
};

// Turns an absolute path into the names Find expects: "/tmp/x" gives "/", "tmp", "x". A trailing
// slash adds no empty name, and "/" alone gives just the first element.
std::vector<std::string> Split(const std::string& path)
{
    std::vector<std::string> out{"/"};
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        // For the last name `end` is npos, and the huge length that results is cut by substr to
        // what is left of the string.
        out.push_back(path.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// Gives each test a fresh folder tree, a document that can refuse folders and a recorder of its
// hints. The tree view is left to Attach, so that a test can start the document either before or
// after the view exists.
class TreeViewTest : public ::testing::Test {
protected:
    TreeViewTest() : dir("treeview") { twtest::App(); }
    void SetUp() override
    {
        scope.reset(new twtest::EngineAppScope);
        // Parents come before their children, as mkdir doesn't create missing parents.
        for (const char* sub : {"a", "a/one", "a/one/deep", "a/two", "b", "b/inner"})
            mkdir(dir.File(sub).c_str(), 0755);
        // A plain file beside the folders, which must not turn up as a node under "a".
        dir.Write("a/file.txt", "x");
        doc.reset(new RefusingDocument(nullptr, nullptr));
        doc->SetFrame(&frame);
        recorder.reset(new twtest::RecordingView(doc.get()));
    }
    // Connects the document's updates to the tree. This has to come before Start if the tree is to
    // follow the first folder being shown.
    void Attach()
    {
        tree.reset(new RecordingTreeView(doc.get(), &frame));
        QObject::connect(doc.get(), &FileSystemDocument::UpdateView,
                         [this](int hint, ViewUpdateData* data) { tree->OnUpdate(hint, data); });
    }
    // The views go before the document they were built on, and the scope that was there when the
    // document was made goes last.
    void TearDown() override
    {
        tree.reset();
        recorder.reset();
        doc.reset();
        scope.reset();
    }
    // Counts the listing steps recorded since position `from`. Zero means that the document read
    // no folder in that time.
    size_t Listings(size_t from) const { return recorder->Sequence({kHintListingStep}, from).size(); }
    // The full path of a folder below the test's own, as Find wants it. The extra "/" that Split
    // puts in front of the relative part is skipped; an empty argument gives the test folder
    // itself.
    std::vector<std::string> At(const std::string& relative)
    {
        std::vector<std::string> path = Split(dir.path());
        if (!relative.empty()) {
            std::vector<std::string> rest = Split("/" + relative);
            path.insert(path.end(), rest.begin() + 1, rest.end());
        }
        return path;
    }

    twtest::TempDir dir;
    std::unique_ptr<twtest::EngineAppScope> scope;
    twtest::StandInFrame frame;
    std::unique_ptr<RefusingDocument> doc;
    std::unique_ptr<twtest::RecordingView> recorder;
    std::unique_ptr<RecordingTreeView> tree;
};

TEST_F(TreeViewTest, TheChainToTheFirstFolderIsBuiltAndChildrenAreListedOnceThenServedFromTheNode)
{
    Attach();
    // Must be set before Start, which opens the folder named here.
    scope->Global().SetText("Initial Local Folder", dir.path().c_str());
    doc->Start(&frame);
    TreeNode* shown = tree->Find(At(""));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(tree->selected, shown);
    EXPECT_EQ(tree->Children(shown), (std::vector<std::string>{"a", "b"}));

    TreeNode* a = tree->Find(At("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->hasChildren);
    // Marks the end of what was recorded so far, so that the listings of Start are not counted as
    // those of the expansion.
    size_t from = recorder->hints.size();
    ASSERT_TRUE(tree->UserExpand(a));
    EXPECT_GT(Listings(from), 0u);
    EXPECT_EQ(tree->Children(a), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(a->data->loaded);

    // Collapsing never asks; a second expansion is served from the node.
    EXPECT_TRUE(tree->OnItemExpanding(a, false));
    from = recorder->hints.size();
    ASSERT_TRUE(tree->UserExpand(a));
    EXPECT_EQ(Listings(from), 0u);

    // While the document is busy an expansion and a selection change are refused.
    doc->SetBusy(true);
    // "b" has not been expanded yet, so this expansion can't be answered from a loaded node.
    EXPECT_FALSE(tree->UserExpand(tree->Find(At("b"))));
    EXPECT_FALSE(tree->CanChangeSelection());
    doc->SetBusy(false);
    EXPECT_TRUE(tree->CanChangeSelection());
}

TEST_F(TreeViewTest, RefreshAfterTheShownFolderWentAwaySelectsItsNearestExistingAncestor)
{
    Attach();
    scope->Global().SetText("Initial Local Folder", dir.File("a/one/deep").c_str());
    doc->Start(&frame);
    EXPECT_EQ(tree->selected, tree->Find(At("a/one/deep")));
    // Works because "deep" is empty; rmdir fails on a folder with contents.
    rmdir(dir.File("a/one/deep").c_str());
    doc->RefreshFrame(&frame);
    // One level up is enough here, since "a/one" still exists. The tree and the document must
    // agree on the folder they fell back to.
    EXPECT_EQ(tree->selected, tree->Find(At("a/one")));
    EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), dir.File("a/one"));
}

TEST_F(TreeViewTest, SwitchingTheTreeOnInADeepFolderBuildsThePathWithoutListings)
{
    scope->Global().SetText("Initial Local Folder", dir.File("a/one/deep").c_str());
    doc->Start(&frame);
    Attach();
    // Taken after Start, whose own listings of the deep folder would otherwise be counted.
    size_t from = recorder->hints.size();
    VUnknownPointer<FileAttributes> shown(doc->GetCurrentFolderItem());
    tree->BuildTreeAlong(shown.Get());
    EXPECT_EQ(Listings(from), 0u);
    TreeNode* deep = tree->Find(At("a/one/deep"));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(tree->selected, deep);
    // Checks the ancestors from "a/one" up to "/". The shown folder itself is left out, as it need
    // not be open to be visible.
    for (TreeNode* up = deep->parent; up; up = up->parent)
        EXPECT_TRUE(up->expanded) << RecordingTreeView::Name(up);
    // "two" is not on the way to the deep folder, yet it is there: each level brings its siblings
    // and not a bare chain.
    EXPECT_EQ(tree->Children(tree->Find(At("a"))), (std::vector<std::string>{"one", "two"}));
    // Quietly selected: the document was not asked to show it again.
    EXPECT_EQ(recorder->Sequence({kHintFolderSelected}, from).size(), 0u);
}

TEST_F(TreeViewTest, ARefusedSelectionRollsBackToThePreviousNodeOrElseTheFirstTopNode)
{
    Attach();
    scope->Global().SetText("Initial Local Folder", dir.path().c_str());
    doc->Start(&frame);
    TreeNode* start = tree->selected;
    TreeNode* b = tree->Find(At("b"));
    ASSERT_NE(b, nullptr);
    doc->refused = {"b"};
    tree->SelectItem(b);
    EXPECT_EQ(tree->selected, start);
    // The refusal must leave the document where it was, not just move the selection back.
    EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), dir.path());

    // When going back is refused as well, the first top-level node is chosen.
    // (Showing a folder lists its children again: nodes are found afresh.)
    TreeNode* a = tree->Find(At("a"));
    tree->SelectItem(a);
    ASSERT_EQ(tree->selected, a);
    // "a" is the node to return to when "b" is refused, so refusing both blocks the rollback too
    // and leaves the top node "/".
    doc->refused = {"b", "a"};
    tree->SelectItem(tree->Find(At("b")));
    EXPECT_EQ(tree->selected, tree->top.front().get());

    // The tree's own menu order.
    std::vector<std::string> labels;
    // Separators are written as "-" so that their places are compared along with the labels.
    for (const ContextMenuEntry& e : ExplorerTreeViewBase::MenuLayout())
        labels.push_back(e.command == kCmdSeparator ? "-" : e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"&Open", "Down&load", "Uplo&ad", "-", "C&ut", "&Copy", "&Paste",
                                                "-", "&Delete", "Rena&me", "-", "Copy &URL", "Copy Pat&h",
                                                "Copy &Filename", "Add Boo&kmark", "&Set Initial Directory", "-",
                                                "Ne&w", "-", "P&roperties"}));
}

}  // namespace
