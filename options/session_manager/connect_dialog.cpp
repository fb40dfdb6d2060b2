#include "options/session_manager/connect_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpacerItem>
#include <QStyleOptionFrame>
#include <QToolBar>
#include <QVBoxLayout>

#include <map>

#include "config/model/global_config.h"
#include "widgets/helpers/string_bridges.h"
#include "options/session_manager/connect_dialog_sink.h"
#include "options/session_tree/session_tree_widget.h"

namespace {

const int kDefaultWidth = 364;
// Tall enough for a list of sessions, as the connect pane.
const int kDefaultHeight = 450;

QLabel* PlaceHolder(QWidget* parent, const char* name, const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->hide();
    return label;
}

}  // namespace

namespace {

struct SinkEntry {
    IConnectDialogSink* sink;
    QMetaObject::Connection destroyed;
};

// Main thread only, as every entry point of the library.
std::map<const QWidget*, SinkEntry>& Sinks()
{
    static std::map<const QWidget*, SinkEntry> sinks;
    return sinks;
}

}  // namespace

void SetConnectDialogSink(QWidget* window, IConnectDialogSink* sink)
{
    if (!window)
        return;
    auto& sinks = Sinks();
    auto found = sinks.find(window);
    if (found != sinks.end()) {
        QObject::disconnect(found->second.destroyed);
        sinks.erase(found);
    }
    if (!sink)
        return;
    // Only the address is used once the window is going.
    auto destroyed = QObject::connect(window, &QObject::destroyed, [window] { Sinks().erase(window); });
    sinks[window] = SinkEntry{sink, destroyed};
}

IConnectDialogSink* FindConnectDialogSink(QWidget* parent)
{
    auto found = Sinks().find(parent);
    return found == Sinks().end() ? nullptr : found->second.sink;
}

// ---- ConnectDialogBase

void ConnectDialogBase::CollectSelectedSessions(std::vector<SessionConfig*>& sessions)
{
    if (SessionTreeWidget* tree = GetTree())
        tree->CollectConnectList(sessions);
}

void ConnectDialogBase::CollectSelectedPaths(VStringArray& paths)
{
    if (SessionTreeWidget* tree = GetTree())
        tree->CollectSelectedPaths(paths);
}

int ConnectDialogBase::TakeConnectMode()
{
    if (m_modeOverride) {
        int mode = m_modeOverride;
        m_modeOverride = 0;
        return mode;
    }
    SessionTreeWidget* tree = GetTree();
    bool tabs = tree ? tree->ShouldOpenInTab() : GetGlobalConfig()->GetFlag("Open Sessions In Tab");
    return tabs ? 1 : 2;
}

void ConnectDialogBase::SetHostFilter(const char* host, uint16_t port)
{
    if (SessionTreeWidget* tree = GetTree())
        tree->SetHostFilter(host, port);
}

void ConnectDialogBase::NotifySessionDatabaseChanged(bool sortChanged, bool otherInstances)
{
    if (m_sink)
        m_sink->BroadcastSessionChange(sortChanged, otherInstances);
}

void ConnectDialogBase::NotifyRefresh()
{
    if (m_sink)
        m_sink->RefreshConnectView();
}

bool ConnectDialogBase::FilterHasFocus() { return QApplication::focusWidget() == GetFilterBox(); }

VString ConnectDialogBase::GetFilterText()
{
    VString text;
    VStringFromQString(text, GetFilterBox()->text());
    return text;
}

void ConnectDialogBase::FocusFilter()
{
    GetFilterBox()->setFocus();
    GetFilterBox()->selectAll();
}

bool ConnectDialogBase::HostSupportsTabs() { return m_sink ? m_sink->SupportsTabs() : true; }

// ---- FilterEditBox

FilterEditBox::FilterEditBox(ConnectDialogBase* host, QWidget* parent, QWidget* tree, const QString& placeholder,
                             bool inPane)
    : VLineEdit(parent, placeholder.toUtf8().constData()), m_host(host), m_tree(tree), m_inPane(inPane)
{
    setObjectName("FilterEditBox");
}

int FilterEditBox::PlaceholderWidth() const
{
    // The line edit keeps this margin on either side of its text.
    const int kTextMargin = 2;
    // Between the text's end and the clear button, so the two read apart.
    const int kGap = 6;
    QStyleOptionFrame option;
    initStyleOption(&option);
    QSize text(fontMetrics().horizontalAdvance(placeholderText()) + 2 * kTextMargin + GetClearButton()->width() + 1 + kGap,
               fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this).width();
}

void FilterEditBox::keyPressEvent(QKeyEvent* event)
{
    if (m_inPane && event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        m_tree->setFocus();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (!text().isEmpty())
            clear();
        else
            m_tree->setFocus();
        return;
    }
    VLineEdit::keyPressEvent(event);
}

void FilterEditBox::focusInEvent(QFocusEvent* event)
{
    if (m_inPane)
        m_host->NotifyPlacement();
    VLineEdit::focusInEvent(event);
}

void FilterEditBox::focusOutEvent(QFocusEvent* event)
{
    if (m_inPane && !m_keepOnFocusLoss)
        m_host->AutoHideOnFocusLoss();
    VLineEdit::focusOutEvent(event);
}

// ---- ConnectDialog

ConnectDialog::ConnectDialog(const char* title, bool singleProduct, bool selectMode, const char* initialPath,
                             QWidget* parent)
    : VDialog(parent), ConnectDialogBase(FindConnectDialogSink(parent))
{
    setObjectName("ConnectDialogClass");
    resize(kDefaultWidth, kDefaultHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName("playoutDialog");
    outer->setContentsMargins(0, 0, 0, 0);
    QLabel* toolBarHolder = PlaceHolder(this, "pwidgetToolBarPlaceHolder", "Tool Bar Place Holder - Do Not Delete");
    outer->addWidget(toolBarHolder);
    auto* grid = new QGridLayout;
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(9, 9, 9, 9);
    outer->addLayout(grid);
    grid->addWidget(PlaceHolder(this, "pwidgetSessionFilterPlaceHolder", "Session Filter Place Holder - Do Not Delete"),
                    0, 0, 1, 4);
    grid->addWidget(PlaceHolder(this, "pwidgetFolderTreePlaceHolder", "Folder Tree Place Holder - Do Not Delete"), 1,
                    0, 1, 4);
    m_showOnStartup = new QCheckBox(tr("&Show dialog on startup"), this);
    m_showOnStartup->setObjectName("pchkShowConnectDialog");
    grid->addWidget(m_showOnStartup, 2, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 1);
    m_openInTab = new QCheckBox(tr("&Open in a tab"), this);
    m_openInTab->setObjectName("pchkOpenInTab");
    grid->addWidget(m_openInTab, 2, 2);
    grid->addItem(new QSpacerItem(67, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 3);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName("pbtnbox");
    grid->addWidget(m_buttons, 3, 1, 1, 3);

    m_tree = new SessionTreeWidget(singleProduct, false, selectMode, false, initialPath, this, this);
    m_filter = new FilterEditBox(this, this, m_tree, ToQString(m_tree->GetFilterHint()), false);
    grid->addWidget(m_filter, 0, 0, 1, 4);
    grid->addWidget(m_tree, 1, 0, 1, 4);
    setTabOrder(m_filter, m_tree);

    setWindowTitle(QString::fromUtf8(title ? title : ""));
    if (!HostSupportsTabs())
        m_openInTab->setText(tr("&Open in a tiled window"));
    if (selectMode) {
        m_showOnStartup->hide();
    } else {
        m_buttons->button(QDialogButtonBox::Ok)->setText(tr("&Connect"));
        m_buttons->button(QDialogButtonBox::Cancel)->setText(tr("Close"));
    }
    GlobalConfig* global = GetGlobalConfig();
    m_showOnStartup->setChecked(global->GetFlag("Show Connect Dialog"));
    if (global->GetFlag("Single Instance") && global->GetFlag("Launch New Windows in a Separate Process")) {
        m_openInTab->setEnabled(false);
        global->SetFlag("Open Sessions In Tab", true);
    }
    m_openInTab->setChecked(global->GetFlag("Open Sessions In Tab"));
    RestoreSize();
    if (singleProduct)
        m_openInTab->hide();

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName("ptoolbarConnect");
    m_tree->AddToolBarActions(toolBar, false);
    toolBar->setIconSize(m_tree->GetToolBarIconSize());
    outer->insertWidget(0, toolBar);
    m_tree->setFocus();

    connect(m_buttons, &QDialogButtonBox::accepted, m_tree, &SessionTreeWidget::OnConnect);
    connect(m_buttons, &QDialogButtonBox::rejected, this, [this] { VDialog::EndDialog(kResultCancel); });
    connect(m_showOnStartup, &QCheckBox::clicked, this, &ConnectDialog::OnShowConnectDialog);
    connect(m_openInTab, &QCheckBox::clicked, this, &ConnectDialog::OnOpenInTab);
    connect(m_filter, &QLineEdit::textChanged, m_tree, &SessionTreeWidget::OnSessionFilterChange);
    auto* focusFilter = new QShortcut(QKeySequence(Qt::ALT + Qt::Key_I), this);
    connect(focusFilter, &QShortcut::activated, this, &ConnectDialog::OnSetSessionFilterFocus);
    m_tree->UpdateConnectState();
}

ConnectDialog::~ConnectDialog()
{
    VWindowPlacement placement{};
    placement.length = sizeof placement;
    placement.left = x();
    placement.top = y();
    placement.right = x() + width();
    placement.bottom = y() + height();
    GetGlobalConfig()->SetPlacement("Connect Dialog Size", placement);
}

void ConnectDialog::RestoreSize()
{
    VWindowPlacement placement;
    if (!GetGlobalConfig()->GetPlacement("Connect Dialog Size", placement))
        return;
    int width = placement.right - placement.left;
    int height = placement.bottom - placement.top;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        height = std::min(height, area.bottom() + 1 - 2 * area.top());
    }
    if (width > 0 && height > 0)
        resize(width, height);
}

void ConnectDialog::EnableConnectButton(bool enable) { m_buttons->button(QDialogButtonBox::Ok)->setEnabled(enable); }

void ConnectDialog::OnSetSessionFilterFocus() { FocusFilter(); }

void ConnectDialog::OnShowConnectDialog(bool checked) { GetGlobalConfig()->SetFlag("Show Connect Dialog", checked); }

void ConnectDialog::OnOpenInTab(bool checked) { GetGlobalConfig()->SetFlag("Open Sessions In Tab", checked); }
