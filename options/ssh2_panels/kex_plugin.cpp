/*
 * Shows the key-exchange methods as a checkable, ordered list with a minimum prime size, and
 * writes both to the session's config. Load translates the configured protocol names to display
 * names, and UpdateData translates the checked ones back, both through the algorithm support
 * object. The constructor must set the config and create that object before it calls Load. Without
 * either of them the list stays empty and nothing is written.
 */
#include "options/ssh2_panels/kex_plugin.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "connection/config/ssh2_config_interfaces.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "options/ssh2_panels/check_list_widgets.h"
#include "options/ssh2_panels/ssh2_panel_messages.h"

namespace SSH2 {

namespace {

const int kListHeight = 105;
const uint32_t kSizeStep = 1024;
const int kSizeCount = 8;

}  // namespace

// Entry i stands for 1024 * (i + 1) bits. 3072 divides evenly and gives 3 - 1 = 2; 3000 gives 3000
// / 1024 = 2 as well, so it is rounded up to 3072. 0 and 9000 are out of range and give entry 1,
// which is 2048.
int GexMinimumSizeIndex(uint32_t bits)
{
    if (bits < kSizeStep || bits > kSizeStep * kSizeCount)
        return 1;
    return bits % kSizeStep == 0 ? int(bits / kSizeStep) - 1 : int(bits / kSizeStep);
}

// messageParent is used for the warning in CheckData and does not become the parent of this panel.
KexPlugin::KexPlugin(QWidget* messageParent, bool connectionLocked, ISSH2ConnectConfig* config)
    : m_locked(connectionLocked), m_messageParent(messageParent)
{
    setObjectName("KexPluginClass");
    setWindowTitle("Form");
    setFocusPolicy(Qt::NoFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pgroupbox = new QGroupBox(tr("Key exchange"), this);
    pgroupbox->setObjectName("pgroupbox");
    outer->addWidget(pgroupbox);
    auto* grid = new QGridLayout(pgroupbox);
    plistKex = MakeCheckList(pgroupbox, "plistKex", kListHeight);
    grid->addWidget(plistKex, 0, 0, 3, 1);
    pbtnKexUp = MakeMoveButton(pgroupbox, "pbtnKexUp", false, nullptr);
    pbtnKexDown = MakeMoveButton(pgroupbox, "pbtnKexDown", true, nullptr);
    grid->addWidget(pbtnKexUp, 0, 1);
    grid->addWidget(pbtnKexDown, 1, 1);
    grid->setRowStretch(2, 1);
    auto* sizeRow = new QHBoxLayout();
    plblGexMinimumSize = new QLabel(tr("&Minimum group exchange prime size:"), pgroupbox);
    plblGexMinimumSize->setObjectName("plblGexMinimumSize");
    pcomboGexMinimumSize = new QComboBox(pgroupbox);
    pcomboGexMinimumSize->setObjectName("pcomboGexMinimumSize");
    plblGexMinimumSize->setBuddy(pcomboGexMinimumSize);
    sizeRow->addWidget(plblGexMinimumSize);
    sizeRow->addWidget(pcomboGexMinimumSize);
    sizeRow->addStretch();
    grid->addLayout(sizeRow, 3, 0, 1, 2);
    setTabOrder(plistKex, pbtnKexUp);
    setTabOrder(pbtnKexUp, pbtnKexDown);

    SetConfig(config);
    CreateAlgorithmSupport();
    Load();
    // Sets the move buttons for the state in which no row is selected, which remains in force if
    // the list is empty.
    OnSelChangedKexList(-1);
    for (int i = 1; i <= kSizeCount; ++i)
        pcomboGexMinimumSize->addItem(QString::number(kSizeStep * i));
    // The entries must exist before an index can be selected. A missing config passes 0, which
    // selects 2048.
    pcomboGexMinimumSize->setCurrentIndex(GexMinimumSizeIndex(config ? config->GetGexMinimumSize() : 0));

    connect(plistKex, &QListWidget::currentRowChanged, this, &KexPlugin::OnSelChangedKexList);
    connect(pbtnKexUp, &QToolButton::clicked, this, &KexPlugin::OnKexUp);
    connect(pbtnKexDown, &QToolButton::clicked, this, &KexPlugin::OnKexDown);
    // Done after the connections, so that selecting the first row runs the slot and updates the
    // move buttons.
    if (plistKex->count() > 0)
        plistKex->setCurrentRow(0);
}

void KexPlugin::Load()
{
    // Cleared before the early return, so a reload without a config leaves no old entries behind.
    plistKex->clear();
    SSH::IAlgorithmSupport* support = GetAlgorithmSupport();
    if (!GetConfig() || !support)
        return;
    VStringI configured;
    support->KexNamesToDisplay(GetConfig()->GetKeyExchangeAlgorithms().GetString(), &configured);
    VStringI all;
    support->GetKexDisplayList(&all);
    FillList(configured.GetString(), all.GetString());
}

void KexPlugin::AddItem(const char* name, bool checked) { AppendCheckItem(plistKex, name, checked); }

bool KexPlugin::HasItem(const char* name) { return ListHasItem(plistKex, name); }

// A session needs at least one method to offer, so an empty selection is refused with a warning.
bool KexPlugin::CheckData()
{
    if (!GetCheckedItems(plistKex).IsEmpty())
        return true;
    ShowPanelWarning(m_messageParent, kMsgCheckOneKexMethod);
    return false;
}

bool KexPlugin::UpdateData()
{
    if (!CheckData())
        return false;
    VString checked = GetCheckedItems(plistKex);
    // With nowhere to write, a valid selection still counts as success.
    if (!GetConfig() || !GetAlgorithmSupport())
        return true;
    VStringI names;
    GetAlgorithmSupport()->KexNamesToProtocol(checked.GetString(), &names);
    GetConfig()->SetKeyExchangeAlgorithms(names.GetString());
    // The entries are plain decimal numbers, so the text parses directly. A stored 3000 shown as
    // 3072 is written back as 3072.
    GetConfig()->SetGexMinimumSize(pcomboGexMinimumSize->currentText().toUInt());
    return true;
}

void KexPlugin::OnSelChangedKexList(int row) { UpdateMoveButtons(pbtnKexUp, pbtnKexDown, row, plistKex->count()); }

void KexPlugin::OnKexUp() { MoveCurrentItem(plistKex, false); }

void KexPlugin::OnKexDown() { MoveCurrentItem(plistKex, true); }

SSH2PluginBase* CreateKexPlugin(QWidget* messageParent, bool connectionLocked, ISSH2ConnectConfig* config)
{
    return new KexPlugin(messageParent, connectionLocked, config);
}

}  // namespace SSH2
