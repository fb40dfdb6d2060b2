/*
 * Lists the distinct names in one item's access-control list and ticks, for the chosen name, the
 * Allow and Deny cells of a fixed set of permission rows. The base class turns entries and mask
 * bits into rows and columns; the derived class owns the Qt widgets behind its virtual calls. The
 * constructor builds the widgets, runs Initialize and then connects the selection signal, so later
 * choices go through OnSelchangeUserlist to ShowUserPermissions. Names are read back from the user
 * list and matched against the entries.
 */
#include "portage/dialogs/remote_security_page.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTreeWidget>

#include "engine/records/file_attributes.h"
#include "portage/dialogs/dialog_parts.h"

namespace {

// The position is the row number that kRowOfBit refers to, so the two change together. Row 0 has
// no bit of its own.
const char* const kPermissionNames[RemoteSecurityPageBase::kPermissionCount] = {
    "Full Control",
    "Traverse Folder / Execute File",
    "List Folder / Read Data",
    "Read Attributes",
    "Read Extended Attributes",
    "Create Files / Write Data",
    "Create Folders / Append Data",
    "Write Attributes",
    "Write Extended Attributes",
    "Delete Subfolders and Files",
    "Delete",
    "Read Permissions",
    "Change Permissions",
    "Take Ownership",
};

// The row of each access-mask bit, -1 for bits no row shows.
const int kRowOfBit[20] = {2, 5, 6, 4, 8, 1, 9, 3, 7, -1, -1, -1, -1, -1, -1, -1, 10, 11, 12, 13};

// ShowUserPermissions passes over entries of any other type.
const uint32_t kAllowEntry = 0;
const uint32_t kDenyEntry = 1;

// A null name becomes an empty one. Listing and matching both use this conversion, so they compare
// like with like.
QString Who(const FileSystemObjectAttributes::AccessControlEntry& entry)
{
    return QString::fromWCharArray(entry.who.GetString() ? entry.who.GetString() : L"");
}

}  // namespace

void RemoteSecurityPageBase::Initialize()
{
    // Read before the first SetTitle, which overwrites the label and with it the "%1" placeholder.
    m_titleFormat = GetTitleFormat();
    for (const char* name : kPermissionNames)
        AddPermission(QString::fromLatin1(name));
    // The permission rows are already in place, so an empty or multiple selection shows them
    // unticked with no users.
    if (m_selection.GetCount() != 1)
        return;
    QStringList seen;
    for (const auto& entry : m_selection[0]->GetAccessControlList()) {
        QString who = Who(entry);
        // A name with both an allow and a deny entry is listed once. The comparison is
        // case-sensitive like the one in ShowUserPermissions; a looser one would hide entries
        // spelled differently.
        if (seen.contains(who, Qt::CaseSensitive))
            continue;
        seen.append(who);
        AddUser(who);
    }
    SelectUser(0);
    // Called directly because the selection signal is not connected yet. With no users,
    // GetSelectedUser gives -1 and the cells stay clear.
    ShowUserPermissions(GetSelectedUser());
    ExchangeData(false);
}

void RemoteSecurityPageBase::ShowUserPermissions(int user)
{
    // ShowAccessMask stops after the highest set bit and touches one column, so ticks of the
    // previous user would survive without this.
    for (int row = 0; row < GetPermissionCount(); row++)
        for (int column = 0; column < GetCheckColumnCount(); column++)
            SetPermissionCheck(row, column, false);
    if (user == -1 || m_selection.GetCount() != 1)
        return;
    QString name = GetUserName(user);
    // The name is inserted once and its "&" kept literal beside the mnemonic.
    QString title = m_titleFormat;
    // replace works in place, hence the copies of format and name. "R&D" is inserted as "R&&D" and
    // displayed as "R&D".
    SetTitle(title.replace("%1", QString(name).replace("&", "&&")));
    for (const auto& entry : m_selection[0]->GetAccessControlList()) {
        if (Who(entry) != name)
            continue;
        if (entry.type == kAllowEntry)
            ShowAccessMask(0, entry.mask);
        else if (entry.type == kDenyEntry)
            ShowAccessMask(1, entry.mask);
    }
}

// Mask 0x120089 is cut to 0x20089, bits 0, 3, 7 and 17, which tick rows 2, 4, 3 and 11.
void RemoteSecurityPageBase::ShowAccessMask(int column, uint32_t mask)
{
    // Bits no row shows are dropped first, so 0x1F01FF still equals kFullControl and ticks row 0.
    uint32_t m = mask & kFullControl;
    if (m == kFullControl)
        SetPermissionCheck(0, column, true);
    for (int bit = 0; bit < 20 && (m >> bit) != 0; bit++)
        if (kRowOfBit[bit] >= 0)
            SetPermissionCheck(kRowOfBit[bit], column, (m >> bit) & 1);
}

RemoteSecurityPage::RemoteSecurityPage(const VArray<FileAttributes*>& selection, QWidget* parent)
    : QWidget(parent), RemoteSecurityPageBase(selection)
{
    setObjectName("RemoteSecurityPage");
    auto tr = [](const char* text) { return QCoreApplication::translate("RemoteSecurityPage", text); };
    QGridLayout* grid = FormGrid(this);
    auto* usersCaption = new QLabel(tr("&Group or user names:"), this);
    grid->addWidget(usersCaption, 0, 0, 1, 4);
    m_users = new QTreeWidget(this);
    m_users->setObjectName("ptreeUsersList");
    m_users->setColumnCount(1);
    m_users->setHeaderHidden(true);
    m_users->setRootIsDecorated(false);
    usersCaption->setBuddy(m_users);
    grid->addWidget(m_users, 1, 0, 1, 4);
    // The caption holds a user's name: plain text.
    m_title = PlainLabel("plblPermissionsList", this);
    // Must be set before Initialize, which takes this text as the title format.
    m_title->setText(tr("&Permissions for %1"));
    m_allow = new QLabel(tr("Allow"), this);
    m_allow->setObjectName("plblAllow");
    m_allow->setAlignment(Qt::AlignCenter);
    m_deny = new QLabel(tr("Deny"), this);
    m_deny->setObjectName("plblDeny");
    m_deny->setAlignment(Qt::AlignCenter);
    m_spacer = new QWidget(this);
    grid->addWidget(m_title, 2, 0);
    grid->addWidget(m_allow, 2, 1);
    grid->addWidget(m_deny, 2, 2);
    grid->addWidget(m_spacer, 2, 3);
    m_permissions = new QTreeWidget(this);
    m_permissions->setObjectName("ptreePermissionsList");
    m_permissions->setColumnCount(3);
    m_permissions->setHeaderHidden(true);
    m_permissions->setRootIsDecorated(false);
    m_permissions->headerItem()->setTextAlignment(1, Qt::AlignHCenter);
    m_permissions->headerItem()->setTextAlignment(2, Qt::AlignHCenter);
    m_title->setBuddy(m_permissions);
    grid->addWidget(m_permissions, 3, 0, 1, 4);
    setTabOrder(m_users, m_permissions);
    // Needs both lists and the title. Connecting afterwards keeps the first selection from filling
    // the cells twice.
    Initialize();
    connect(m_users, &QTreeWidget::currentItemChanged, this, &RemoteSecurityPage::OnSelchangeUserlist);
}

void RemoteSecurityPage::AddUser(const QString& text)
{
    auto* item = new QTreeWidgetItem(m_users);
    item->setText(0, text);
}

void RemoteSecurityPage::AddPermission(const QString& text)
{
    auto* item = new QTreeWidgetItem(m_permissions);
    item->setText(0, text);
    item->setCheckState(1, Qt::Unchecked);
    item->setCheckState(2, Qt::Unchecked);
    // A disabled item ignores clicks on its check boxes, while setCheckState from code still
    // works.
    item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
}

int RemoteSecurityPage::GetPermissionCount() const
{
    return m_permissions->topLevelItemCount();
}

QString RemoteSecurityPage::GetTitleFormat() const
{
    return m_title->text();
}

void RemoteSecurityPage::SetTitle(const QString& text)
{
    m_title->setText(text);
}

void RemoteSecurityPage::SetPermissionCheck(int row, int column, bool checked)
{
    // Tree column 0 holds the name, so check column 0 is tree column 1. A row out of range is
    // ignored.
    if (QTreeWidgetItem* item = m_permissions->topLevelItem(row))
        item->setCheckState(1 + column, checked ? Qt::Checked : Qt::Unchecked);
}

QString RemoteSecurityPage::GetUserName(int user) const
{
    QTreeWidgetItem* item = m_users->topLevelItem(user);
    return item ? item->text(0) : QString();
}

int RemoteSecurityPage::GetSelectedUser() const
{
    return m_users->currentItem() ? m_users->indexOfTopLevelItem(m_users->currentItem()) : -1;
}

// An index with no item, as in an empty list, leaves the selection unchanged.
void RemoteSecurityPage::SelectUser(int user)
{
    if (QTreeWidgetItem* item = m_users->topLevelItem(user))
        m_users->setCurrentItem(item);
}

// Widths are worked out on each show, when the layout has given the list its real size. With a
// header 400 wide, allow 40 and deny 38, the name column gets 322 and the title 312.
void RemoteSecurityPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The captions stand above their check columns.
    QFontMetrics metrics(m_permissions->font());
    int allow = metrics.horizontalAdvance(m_allow->text()) + 12;
    int deny = metrics.horizontalAdvance(m_deny->text()) + 12;
    int total = m_permissions->header()->width();
    m_permissions->setColumnWidth(1, allow);
    m_permissions->setColumnWidth(2, deny);
    m_permissions->setColumnWidth(0, qMax(0, total - allow - deny));
    int titleWidth = qMax(0, m_permissions->columnWidth(0) - allow / 4);
    int height = m_title->height();
    m_title->setMinimumWidth(titleWidth);
    m_title->setFixedSize(titleWidth, height);
    m_allow->setFixedSize(allow, height);
    m_deny->setFixedSize(deny, height);
    // Fills the space over the vertical scroll bar so the captions keep to their columns.
    m_spacer->setFixedSize(m_permissions->verticalScrollBar()->sizeHint().width(), height);
}
