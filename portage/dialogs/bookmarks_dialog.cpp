#include "portage/dialogs/bookmarks_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "portage/dialogs/dialog_parts.h"

BookmarksDialogBase::BookmarksDialogBase(VStringArray& bookmarks, QWidget* parent)
    : VDialog(parent), m_bookmarks(bookmarks)
{
}

void BookmarksDialogBase::Populate()
{
    SetColumnTitle(tr("Path"));
    for (unsigned int i = 0; i < m_bookmarks.GetCount(); i++)
        InsertBookmark(int(i), m_bookmarks[i]);
    UpdateButtons();
    SelectItem(0);
}

void BookmarksDialogBase::UpdateButtons()
{
    int i = GetSelectedIndex();
    int n = GetCount();
    EnableButtons(i >= 0 && i < n - 1, i > 0, i != -1, i != -1);
}

void BookmarksDialogBase::OnDelete()
{
    int i = GetCurrentIndex();
    if (i < 0)
        return;
    DeleteItem(i);
    SelectItem(i >= GetCount() ? i - 1 : i);
    UpdateButtons();
}

void BookmarksDialogBase::SaveList()
{
    m_bookmarks.RemoveAll();
    for (int i = NextIndex(-1); i != -1; i = NextIndex(i)) {
        VString text;
        GetItemText(i, text);
        m_bookmarks.Add(text);
    }
}

void BookmarksDialogBase::OnOpen()
{
    SaveList();
    VString text;
    int i = GetCurrentIndex();
    if (i >= 0 && GetItemText(i, text))
        m_selectedPath = text;
    VDialog::OnOK();
}

void BookmarksDialogBase::OnClose()
{
    SaveList();
    VDialog::OnOK();
}

BookmarksDialog::BookmarksDialog(VStringArray& bookmarks, QWidget* parent) : BookmarksDialogBase(bookmarks, parent)
{
    setObjectName("BookmarksDialog");
    setWindowTitle(tr("Manage Bookmarks"));
    QGridLayout* grid = FormGrid(this);
    auto* group = new QGroupBox(tr("&Bookmarks"), this);
    grid->addWidget(group, 0, 0);
    QGridLayout* inner = FormGrid(group);
    m_list = new QTreeWidget(group);
    m_list->setObjectName("ptreeBookmarksList");
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    inner->addWidget(m_list, 0, 0, 2, 1);
    auto* arrows = new QVBoxLayout;
    m_up = new QToolButton(group);
    m_up->setObjectName("pbtnBookmarkUp");
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(group);
    m_down->setObjectName("pbtnBookmarkDown");
    m_down->setArrowType(Qt::DownArrow);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    arrows->addStretch(1);
    inner->addLayout(arrows, 0, 1);
    m_delete = new QPushButton(tr("&Delete"), group);
    m_delete->setObjectName("pbtnDelete");
    inner->addWidget(m_delete, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Close, this);
    buttons->setObjectName("pbtnbox");
    m_open = buttons->button(QDialogButtonBox::Open);
    m_open->setText(tr("&Open"));
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setText(tr("&Close"));
    grid->addWidget(buttons, 1, 0);
    setTabOrder(buttons, m_list);
    setTabOrder(m_list, m_up);
    setTabOrder(m_up, m_down);
    setTabOrder(m_down, m_delete);
    resize(480, 320);

    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnOpen(); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(m_up, &QToolButton::clicked, this, [this] { OnBookmarkUp(); });
    connect(m_down, &QToolButton::clicked, this, [this] { OnBookmarkDown(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    // The box's own accepted and rejected signals would end the run twice.
    buttons->disconnect(this);
    connect(m_open, &QPushButton::clicked, this, [this] { OnOpen(); });
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
    auto* deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    deleteKey->setContext(Qt::WindowShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] { OnDelete(); });
    Populate();
}

void BookmarksDialog::SetColumnTitle(const QString& text)
{
    m_list->setHeaderLabel(text);
}

void BookmarksDialog::InsertBookmark(int index, const VString& text)
{
    auto* item = new QTreeWidgetItem;
    // A path is data: shown as it stands.
    item->setText(0, QString::fromLocal8Bit(text.GetString()));
    m_list->insertTopLevelItem(index, item);
}

int BookmarksDialog::GetCurrentIndex() const
{
    QTreeWidgetItem* item = m_list->currentItem();
    return item ? m_list->indexOfTopLevelItem(item) : -1;
}

int BookmarksDialog::NextIndex(int index) const
{
    int next = index + 1;
    return next < m_list->topLevelItemCount() ? next : -1;
}

int BookmarksDialog::GetCount() const
{
    return m_list->topLevelItemCount();
}

bool BookmarksDialog::GetItemText(int index, VString& text) const
{
    QTreeWidgetItem* item = m_list->topLevelItem(index);
    text = item ? item->text(0).toLocal8Bit().constData() : "";
    return item && !text.IsEmpty();
}

void BookmarksDialog::DeleteItem(int index)
{
    delete m_list->takeTopLevelItem(index);
}

void BookmarksDialog::MoveItem(int index, int offset)
{
    int target = index + offset;
    if (index < 0 || target < 0 || target >= m_list->topLevelItemCount())
        return;
    QTreeWidgetItem* item = m_list->takeTopLevelItem(index);
    m_list->insertTopLevelItem(target, item);
    m_list->setCurrentItem(item);
}

void BookmarksDialog::SelectItem(int index)
{
    QTreeWidgetItem* item = m_list->topLevelItem(index);
    m_list->setCurrentItem(item);
    UpdateButtons();
}

void BookmarksDialog::EnableButtons(bool down, bool up, bool remove, bool open)
{
    m_down->setEnabled(down);
    m_up->setEnabled(up);
    m_delete->setEnabled(remove);
    m_open->setEnabled(open);
}

bool RunBookmarksDialog(VStringArray& bookmarks, VString& chosen)
{
    BookmarksDialog dialog(bookmarks);
    if (dialog.DoModal() != kResultOk)
        return false;
    chosen = dialog.GetSelectedPath();
    return true;
}
