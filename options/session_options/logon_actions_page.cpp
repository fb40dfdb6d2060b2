#include "options/session_options/logon_actions_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "foundation/reports/report_message.h"
#include "widgets/choosers/browse.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/helpers/string_bridges.h"
#include "options/session_options/expect_send_dialog.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kTextSelectScriptFile = 0x613800E5u;
const unsigned kBrowseOptions = 0x1000;

// A row keeps its send text here, never in a role of the list.
class ExpectSendItem : public QTreeWidgetItem {
public:
    VString send{"", kStringSecure};
};

ExpectSendItem* AsRow(QTreeWidgetItem* item) { return static_cast<ExpectSendItem*>(item); }

}  // namespace

SessionLogonScriptsPage::SessionLogonScriptsPage(SessionConfig* session) : SessionLogonScriptsPageBase(session)
{
    setWindowTitle(tr("Logon Actions:Logon Actions"));
    setObjectName("SessionLogonScriptsPage");
    BuildForm();
    for (const ExpectSendPair& pair : LoadedList())
        InsertExpectSendItem(pair);
    if (PassphraseAvailable() && list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    list_->setFocus();

    LogonControlValues values = StoredValues();
    useLoginScript_->setChecked(values.useLoginScript);
    sendCr_->setChecked(values.sendInitialCr);
    useScriptFile_->setChecked(values.useScriptFile);
    scriptFilename_->setText(ToQString(values.scriptFilename));
    scriptArguments_->setText(ToQString(values.scriptArguments));

    ownLastFocus_ = scriptArguments_;
    InsertShellCommandPanel();
    UpdateExpectSendControls();
    OnUseScriptFile();

    connect(useLoginScript_, &QCheckBox::clicked, this, &SessionLogonScriptsPage::UpdateExpectSendControls);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &SessionLogonScriptsPage::UpdateExpectSendControls);
    connect(up_, &QToolButton::clicked, this, &SessionLogonScriptsPage::OnMoveUp);
    connect(down_, &QToolButton::clicked, this, &SessionLogonScriptsPage::OnMoveDown);
    connect(add_, &QPushButton::clicked, this, &SessionLogonScriptsPage::OnExpectSendAdd);
    connect(edit_, &QPushButton::clicked, this, &SessionLogonScriptsPage::OnExpectSendEdit);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &SessionLogonScriptsPage::OnExpectSendEdit);
    connect(delete_, &QPushButton::clicked, this, &SessionLogonScriptsPage::OnExpectSendDelete);
    connect(useScriptFile_, &QCheckBox::clicked, this, &SessionLogonScriptsPage::OnUseScriptFile);
    connect(browse_, &QToolButton::clicked, this, &SessionLogonScriptsPage::OnScriptFileBrowse);
}

SessionLogonScriptsPage::~SessionLogonScriptsPage() = default;

void SessionLogonScriptsPage::BuildForm()
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);

    auto* logon = new QGroupBox(this);
    auto* grid = new QGridLayout(logon);
    useLoginScript_ = NamedWidget<QCheckBox>("pchkUseLoginScript", logon);
    useLoginScript_->setText(tr("Au&tomate logon"));
    sendCr_ = NamedWidget<QCheckBox>("pchkSendCR", logon);
    sendCr_->setText(tr("&Send initial carriage return"));
    list_ = NamedWidget<QTreeWidget>("ptreeExpectSend", logon);
    list_->setHeaderLabels({tr("Expect"), tr("Send"), tr("Hide")});
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setColumnWidth(0, 165);
    list_->setColumnWidth(1, 165);
    list_->setColumnWidth(2, 15);
    up_ = NamedWidget<QToolButton>("pbtnExpectSendUp", logon);
    up_->setIcon(QIcon(":/ClientConfigUiQt/Resources/moveup.png"));
    up_->setArrowType(Qt::UpArrow);
    down_ = NamedWidget<QToolButton>("pbtnExpectSendDown", logon);
    down_->setIcon(QIcon(":/ClientConfigUiQt/Resources/movedown.png"));
    down_->setArrowType(Qt::DownArrow);
    add_ = NamedWidget<QPushButton>("pbtnAddExpectSend", logon);
    add_->setText(tr("&Add..."));
    edit_ = NamedWidget<QPushButton>("pbtnEditExpectSend", logon);
    edit_->setText(tr("&Edit..."));
    delete_ = NamedWidget<QPushButton>("pbtnDeleteExpectSend", logon);
    delete_->setText(tr("&Delete"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    buttons->addStretch();
    grid->addWidget(useLoginScript_, 0, 0);
    grid->addWidget(sendCr_, 0, 1);
    grid->addWidget(list_, 1, 0, 3, 2);
    grid->addWidget(up_, 1, 2);
    grid->addWidget(down_, 2, 2);
    grid->addLayout(buttons, 4, 0, 1, 3);

    auto* script = NamedWidget<QGroupBox>("pLogonScriptFile", this);
    auto* scriptGrid = new QGridLayout(script);
    useScriptFile_ = NamedWidget<QCheckBox>("pchkUseScriptFile", script);
    useScriptFile_->setText(tr("Logon script:"));
    scriptFilename_ = NamedWidget<QLineEdit>("peditScriptFilename", script);
    browse_ = NamedWidget<QToolButton>("pbtnBrowse", script);
    browse_->setText(tr("..."));
    auto* indent = NamedWidget<QLabel>("label_2", script);
    indent->setFixedWidth(13);
    auto* arguments = NamedWidget<QLabel>("label", script);
    arguments->setText(tr("Arguments:"));
    scriptArguments_ = NamedWidget<QLineEdit>("peditScriptArguments", script);
    scriptGrid->addWidget(useScriptFile_, 0, 0, 1, 2);
    scriptGrid->addWidget(scriptFilename_, 0, 2);
    scriptGrid->addWidget(browse_, 0, 3);
    scriptGrid->addWidget(indent, 1, 0);
    scriptGrid->addWidget(arguments, 1, 1);
    scriptGrid->addWidget(scriptArguments_, 1, 2);

    column_->addWidget(logon);
    column_->addWidget(script);
    column_->addStretch();

    QWidget* order[] = {useLoginScript_, sendCr_, list_, up_, down_, add_, edit_, delete_,
                        useScriptFile_, scriptFilename_, browse_, scriptArguments_};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);
}

void SessionLogonScriptsPage::SetRow(QTreeWidgetItem* item, const ExpectSendPair& pair)
{
    item->setText(0, ToQString(pair.expect));
    item->setText(1, ToQString(ExpectSendColumnText(pair)));
    item->setText(2, pair.hide ? tr("Yes") : tr("No"));
    AsRow(item)->send = pair.send;
}

void SessionLogonScriptsPage::InsertExpectSendItem(const ExpectSendPair& pair, int at)
{
    auto* item = new ExpectSendItem();
    SetRow(item, pair);
    if (at < 0)
        list_->addTopLevelItem(item);
    else
        list_->insertTopLevelItem(at, item);
}

ExpectSendPair SessionLogonScriptsPage::PairOf(QTreeWidgetItem* item) const
{
    ExpectSendPair pair;
    VStringFromQString(pair.expect, item->text(0), kStringSecure);
    pair.send.MakeSecure();
    pair.send = AsRow(item)->send;
    pair.hide = item->text(2) == tr("Yes");
    return pair;
}

VString SessionLogonScriptsPage::RowSendText(int row) const
{
    QTreeWidgetItem* item = list_->topLevelItem(row);
    return item ? AsRow(item)->send : VString();
}

ExpectSendPairs SessionLogonScriptsPage::ReadExpectSendItems() const
{
    ExpectSendPairs pairs;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        pairs.push_back(PairOf(list_->topLevelItem(i)));
    }
    return pairs;
}

LogonControlValues SessionLogonScriptsPage::ReadControlValues() const
{
    LogonControlValues values;
    values.useLoginScript = useLoginScript_->isChecked();
    values.sendInitialCr = sendCr_->isChecked();
    values.useScriptFile = useScriptFile_->isChecked();
    VStringFromQString(values.scriptFilename, scriptFilename_->text());
    VStringFromQString(values.scriptArguments, scriptArguments_->text());
    return values;
}

void SessionLogonScriptsPage::PlaceShellCommandPanel(VPluginDialog* panel)
{
    if (!panel)
        return;
    panel->setParent(this);
    panel->SetOwner(this);
    column_->insertWidget(2, panel);
    // The panel's controls follow the page's own in the tab order.
    QWidget* before = ownLastFocus_;
    for (QWidget* w = panel->nextInFocusChain(); w && w != panel; w = w->nextInFocusChain()) {
        if (!panel->isAncestorOf(w))
            break;
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        setTabOrder(before, w);
        before = w;
    }
    panel->show();
}

int SessionLogonScriptsPage::SelectedRow() const
{
    QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

void SessionLogonScriptsPage::UpdateExpectSendControls()
{
    LogonListStates states = ListStates(useLoginScript_->isChecked(), SelectedRow(), list_->topLevelItemCount());
    useLoginScript_->setEnabled(states.useLoginScript);
    sendCr_->setEnabled(states.sendInitialCr);
    list_->setEnabled(states.list);
    add_->setEnabled(states.add);
    edit_->setEnabled(states.edit);
    delete_->setEnabled(states.remove);
    up_->setEnabled(states.up);
    down_->setEnabled(states.down);
}

void SessionLogonScriptsPage::MoveSelectedItem(int step)
{
    int at = SelectedRow();
    int to = at + step;
    if (at < 0 || to < 0 || to >= list_->topLevelItemCount())
        return;
    QTreeWidgetItem* item = list_->takeTopLevelItem(at);
    list_->insertTopLevelItem(to, item);
    list_->setCurrentItem(item);
    UpdateExpectSendControls();
}

void SessionLogonScriptsPage::OnMoveUp() { MoveSelectedItem(-1); }

void SessionLogonScriptsPage::OnMoveDown() { MoveSelectedItem(1); }

void SessionLogonScriptsPage::OnExpectSendAdd()
{
    ExpectSendPair pair;
    pair.expect.MakeSecure();
    pair.send.MakeSecure();
    ExpectSendPropertiesDialog dialog(pair, this);
    if (dialog.DoModal() != kResultOk)
        return;
    InsertExpectSendItem(pair);
    list_->setCurrentItem(list_->topLevelItem(list_->topLevelItemCount() - 1));
    UpdateExpectSendControls();
}

void SessionLogonScriptsPage::OnExpectSendEdit()
{
    // A double click on a disabled list reaches here too.
    if (!edit_->isEnabled())
        return;
    QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.first();
    ExpectSendPair pair = PairOf(item);
    ExpectSendPropertiesDialog dialog(pair, this);
    if (dialog.DoModal() != kResultOk)
        return;
    SetRow(item, pair);
    edit_->setFocus();
}

void SessionLogonScriptsPage::OnExpectSendDelete()
{
    QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
        return;
    delete selected.first();
    UpdateExpectSendControls();
    if (list_->topLevelItemCount() > 0)
        list_->setFocus();
    else
        add_->setFocus();
}

void SessionLogonScriptsPage::OnUseScriptFile()
{
    bool on = useScriptFile_->isChecked();
    scriptFilename_->setEnabled(on);
    browse_->setEnabled(on);
    scriptArguments_->setEnabled(on);
}

void SessionLogonScriptsPage::OnScriptFileBrowse()
{
    std::string title = MessageLine(kTextSelectScriptFile).toStdString();
    VString filters = GetScriptFileFilters();
    BrowseForFileToEdit(scriptFilename_, true, "login.py", title.c_str(), nullptr, "py", kBrowseOptions,
                        filters.GetString(), this);
}
