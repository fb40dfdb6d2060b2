// Drag data and clipboard records under "FolderTree" from anywhere: a
// session tree reads them, looks their item up and offers a drop, without
// following anything the record holds.
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <vector>

#include "config/model/product_identity.h"
#include "options/session_tree/session_tree_widget.h"
#include "options/session_tree/tree_mime.h"

// Fontconfig keeps its configuration in caches it never frees once the
// toolkit loads fonts; only that system library is excused.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

SessionTreeWidget& Tree()
{
    static int argc = 1;
    static char name[] = "session_clip_record_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    (void)app;
    // No store: the tree holds its top-level item only.
    static SessionTreeWidget* tree = [] {
        SetStoredProductId(kProductFileClient);
        auto* made = new SessionTreeWidget(false, false, false, false, nullptr, nullptr);
        made->resize(200, 200);
        return made;
    }();
    return *tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SessionTreeWidget& tree = Tree();
    QMimeData mime;
    mime.setData("FolderTree", QByteArray(reinterpret_cast<const char*>(data), int(size)));
    bool accepted = tree.OnDragEnter(&mime, "FolderTree");
    if (accepted != (size == 8200))
        abort();
    // Whatever the record names, the one item there is not what it names.
    if (tree.OnDragMove(&mime, 0, TreePoint{5, 5}) != kDropNone && size != 8200)
        abort();
    tree.OnDragLeave();
    if (tree.OnDrop(&mime, "FolderTree", kDropMove, TreePoint{5, 5}))
        abort();
    // The same record on the clipboard, as a paste reads it.
    auto* copied = new QMimeData;
    copied->setData("FolderTree", mime.data("FolderTree"));
    QApplication::clipboard()->setMimeData(copied, QClipboard::Clipboard);
    std::vector<char> record(8200);
    if (ReadFromClipboard(record.data(), record.size(), "FolderTree") != (size == 8200))
        abort();
    return 0;
}
