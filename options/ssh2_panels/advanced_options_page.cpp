/*
 * Shows a session's cipher, MAC, compression and forwarding settings as widgets and writes them
 * back on request. The constructor builds the form, obtains the algorithm support from the config,
 * fills the lists and the compression box, and only then connects the signals. The user sees
 * display names while the config stores protocol names, and the algorithm support translates in
 * both directions. Edits stay in the widgets until UpdateData, which checks both lists and asks
 * about "None" before it writes its first value. A locked connection is loaded the same way, but
 * its algorithm and compression controls stay disabled.
 */
#include "options/ssh2_panels/advanced_options_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "connection/config/ssh2_config_interfaces.h"
#include "connection/dialogs/option_confirmations.h"
#include "foundation/containers/varray.h"
#include "foundation/text/istring.h"
#include "foundation/text/tokenize.h"
#include "ssh/crypto/algorithm_registry.h"
#include "widgets/helpers/combo_helpers.h"
#include "options/ssh2_panels/check_list_widgets.h"
#include "options/ssh2_panels/ssh2_panel_messages.h"
#include "options/ssh2_panels/ssh2_plugin_base.h"

namespace {

const char kNone[] = "None";

// Hands the list and its two buttons back through the reference parameters, which is how the
// page's member pointers get their values. The list spans three grid rows and the third takes the
// spare height, so the buttons stay at the top beside it.
QGroupBox* ListGroup(QWidget* parent, const QString& title, const char* name, QListWidget*& list,
                     const char* listName, QToolButton*& up, const char* upName, QToolButton*& down,
                     const char* downName)
{
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    auto* grid = new QGridLayout(group);
    list = SSH2::MakeCheckList(group, listName, 0);
    up = SSH2::MakeMoveButton(group, upName, false, "...");
    down = SSH2::MakeMoveButton(group, downName, true, "...");
    grid->addWidget(list, 0, 0, 3, 1);
    grid->addWidget(up, 0, 1);
    grid->addWidget(down, 1, 1);
    grid->setRowStretch(2, 1);
    return group;
}

}  // namespace

SSH2AdvancedOptionsPage::SSH2AdvancedOptionsPage(bool connectionLocked, ISSH2ConnectConfig* config,
                                                 bool hideCloseOnDisconnect)
    : m_locked(connectionLocked), m_config(AddRefPointer(config)), m_hideCloseOnDisconnect(hideCloseOnDisconnect)
{
    setObjectName("SSH2AdvancedOptionsPage");
    // Must come first: the widget pointers have no initial value in the class, and everything
    // after this line uses them.
    BuildForm();
    if (m_config)
        m_support = m_config->CreateAlgorithmSupport(nullptr);
    bool ssh1 = m_config && m_config->IsSsh1();
    setWindowTitle(ssh1 ? tr("Advanced:SSH1 Advanced Options") : tr("Advanced:SSH2 Advanced Options"));
    // For SSH1 the MAC list is still filled below but cannot be edited, and the group's title is
    // replaced by the message on that.
    if (ssh1) {
        pListMAC->setEnabled(false);
        pgroupMAC->setTitle(SSH2::PanelMessageText(SSH2::kMsgMacSsh2Only));
    }
    LoadAlgorithmLists();
    LoadCompression();
    if (m_config) {
        // The spin box clamps to its range of 1 to 9, so a stored level of 0 shows as 1 and is
        // written back as 1 by UpdateData.
        pspinBoxLevel->setValue(m_config->GetCompressionLevel());
        // The three-state setting travels as a number that matches Qt's check states: 0 unchecked,
        // 1 partially checked, 2 checked. UpdateData applies the reverse conversion.
        pchkEnableOpenSSHForwarding->setCheckState(
            Qt::CheckState(TriStateToComboIndex(m_config->GetAgentForwarding())));
        // The box is neither loaded nor saved when hidden, so the stored value survives a visit to
        // this page.
        if (m_hideCloseOnDisconnect)
            pchkForceCloseOnExit->hide();
        else
            pchkForceCloseOnExit->setChecked(m_config->GetForceCloseOnExit());
    }
    // Connected after loading, so filling the combo box and the lists does not run the handlers;
    // LoadCompression calls its own handler directly instead.
    connect(pcomboCompression, &QComboBox::currentTextChanged, this, &SSH2AdvancedOptionsPage::OnSelChangedCompression);
    connect(pListCipher, &QListWidget::currentRowChanged, this, &SSH2AdvancedOptionsPage::OnSelChangedCipherList);
    connect(pListMAC, &QListWidget::currentRowChanged, this, &SSH2AdvancedOptionsPage::OnSelChangedMACList);
    connect(pbtnCipherUp, &QToolButton::clicked, this, &SSH2AdvancedOptionsPage::OnCipherUp);
    connect(pbtnCipherDown, &QToolButton::clicked, this, &SSH2AdvancedOptionsPage::OnCipherDown);
    connect(pbtnMACUp, &QToolButton::clicked, this, &SSH2AdvancedOptionsPage::OnMACUp);
    connect(pbtnMACDown, &QToolButton::clicked, this, &SSH2AdvancedOptionsPage::OnMACDown);
    // Row -1 means no selection and gives the move buttons a defined state before any row becomes
    // current.
    OnSelChangedCipherList(-1);
    OnSelChangedMACList(-1);
    // Agent forwarding and the forced close are not in this list, so they stay editable on a
    // locked connection. The early return matters too: selecting a row would run UpdateMoveButtons
    // on the buttons that were just disabled.
    if (m_locked) {
        for (QWidget* w : std::initializer_list<QWidget*>{pListCipher, pListMAC, pbtnCipherUp, pbtnCipherDown,
                                                          pbtnMACUp, pbtnMACDown, pcomboCompression, pspinBoxLevel})
            w->setEnabled(false);
        return;
    }
    pListCipher->setCurrentRow(0);
    pListMAC->setCurrentRow(0);
}

// The two interface pointers are destroyed here, where their full types are included; the header
// only forward-declares them.
SSH2AdvancedOptionsPage::~SSH2AdvancedOptionsPage() {}

void SSH2AdvancedOptionsPage::BuildForm()
{
    auto* outer = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout();
    pgroupCipher = ListGroup(this, tr("Ciphe&r"), "pgroupCipher", pListCipher, "pListCipher", pbtnCipherUp,
                             "pbtnCipherUp", pbtnCipherDown, "pbtnCipherDown");
    pgroupMAC = ListGroup(this, tr("&MAC"), "pgroupMAC", pListMAC, "pListMAC", pbtnMACUp, "pbtnMACUp", pbtnMACDown,
                          "pbtnMACDown");
    lists->addWidget(pgroupCipher);
    lists->addWidget(pgroupMAC);
    outer->addLayout(lists, 1);
    pgroupOptions = new QGroupBox(tr("&Options"), this);
    pgroupOptions->setObjectName("pgroupOptions");
    auto* grid = new QGridLayout(pgroupOptions);
    plabelCompression = new QLabel(tr("&Compression:"), pgroupOptions);
    plabelCompression->setObjectName("plabelCompression");
    pcomboCompression = new QComboBox(pgroupOptions);
    pcomboCompression->setObjectName("pcomboCompression");
    plabelCompression->setBuddy(pcomboCompression);
    plabelLevel = new QLabel(tr("Le&vel:"), pgroupOptions);
    plabelLevel->setObjectName("plabelLevel");
    pspinBoxLevel = new QSpinBox(pgroupOptions);
    pspinBoxLevel->setObjectName("pspinBoxLevel");
    // The range has to be set before any value, as Qt limits each later setValue to it. The 5
    // remains only when there is no config to load from.
    pspinBoxLevel->setRange(1, 9);
    pspinBoxLevel->setValue(5);
    plabelLevel->setBuddy(pspinBoxLevel);
    pchkEnableOpenSSHForwarding = new QCheckBox(tr("&Enable OpenSSH agent forwarding"), pgroupOptions);
    pchkEnableOpenSSHForwarding->setObjectName("pchkEnableOpenSSHForwarding");
    pchkEnableOpenSSHForwarding->setTristate(true);
    pchkForceCloseOnExit = new QCheckBox(tr("&Force session channel to close on disconnect"), pgroupOptions);
    pchkForceCloseOnExit->setObjectName("pchkForceCloseOnExit");
    grid->addWidget(plabelCompression, 0, 0);
    grid->addWidget(pcomboCompression, 0, 1);
    grid->addWidget(plabelLevel, 0, 2);
    grid->addWidget(pspinBoxLevel, 0, 3);
    grid->setColumnStretch(4, 1);
    grid->addWidget(pchkEnableOpenSSHForwarding, 1, 0, 1, 5);
    grid->addWidget(pchkForceCloseOnExit, 2, 0, 1, 5);
    outer->addWidget(pgroupOptions);
    QWidget* order[] = {pListCipher, pbtnCipherUp, pbtnCipherDown, pListMAC, pbtnMACUp,
                        pbtnMACDown, pcomboCompression, pspinBoxLevel, pchkEnableOpenSSHForwarding};
    // Each call links one neighbouring pair, so the nine widgets need eight calls, made from front
    // to back.
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Without a config or algorithm support both lists stay empty. Otherwise the stored protocol names
// are translated to display names first, because FillAlgorithmList compares them with the display
// names on offer.
void SSH2AdvancedOptionsPage::LoadAlgorithmLists()
{
    if (!m_config || !m_support)
        return;
    VStringI configured;
    VStringI all;
    m_support->CipherNamesToDisplay(m_config->GetCipherList().GetString(), &configured);
    m_support->GetCipherDisplayList(&all, true);
    FillAlgorithmList(pListCipher, configured.GetString(), all.GetString());
    VStringI macs;
    VStringI allMacs;
    m_support->MacNamesToDisplay(m_config->GetMacList().GetString(), &macs);
    m_support->GetMacDisplayList(&allMacs, true);
    FillAlgorithmList(pListMAC, macs.GetString(), allMacs.GetString());
}

// Keeps the configured order at the top, ticked, and puts the remaining names below it, unticked.
// With "A,B" configured and "B,C,A,D" on offer the rows become A, B, C, D, with only A and B
// ticked.
void SSH2AdvancedOptionsPage::FillAlgorithmList(QListWidget* list, const char* configured, const char* all)
{
    VArray<VString> names;
    SplitString(configured, names, ',');
    for (unsigned i = 0; i < names.GetCount(); ++i)
        SSH2::AppendCheckItem(list, names[i].GetString(), true);
    // This pass has to follow the first: ListHasItem finds the configured names already in the
    // list, which keeps them from being added again.
    VArray<VString> every;
    SplitString(all, every, ',');
    for (unsigned i = 0; i < every.GetCount(); ++i)
        if (!SSH2::ListHasItem(list, every[i].GetString()))
            SSH2::AppendCheckItem(list, every[i].GetString(), false);
}

void SSH2AdvancedOptionsPage::LoadCompression()
{
    pcomboCompression->clear();
    if (!m_config || !m_support)
        return;
    VArray<VString> stored;
    SplitString(m_config->GetCompressionList().GetString(), stored, ',');
    // Only the first stored entry is shown, since the box holds a single choice. An empty list
    // counts as "none".
    VString first = stored.GetCount() ? stored[0] : VString("none");
    // The session's own view: an SSH1 session offers only what SSH1 can store.
    VStringI protocolNames;
    VStringI displayNames;
    m_support->GetCompressionList(&protocolNames, true);
    m_support->GetCompressionDisplayList(&displayNames, true);
    VArray<VString> protocols;
    VArray<VString> displays;
    SplitString(protocolNames.GetString(), protocols, ',');
    SplitString(displayNames.GetString(), displays, ',');
    m_compressionIndex = 0;
    // The two lists are matched by position: entry i of one is the protocol name of entry i of the
    // other, and the loop ends with the shorter. With protocols "none,zlib" and "zlib,none"
    // stored, the index becomes 1. A stored name that is not on offer leaves it at 0.
    for (unsigned i = 0; i < protocols.GetCount() && i < displays.GetCount(); ++i) {
        pcomboCompression->addItem(QString::fromLocal8Bit(displays[i].GetString()));
        if (protocols[i] == first && m_compressionIndex == 0)
            m_compressionIndex = int(i);
    }
    pcomboCompression->setCurrentIndex(m_compressionIndex);
    OnSelChangedCompression(pcomboCompression->currentText());
}

// The level has no meaning without compression. The lock is tested here as well, because otherwise
// this handler could enable a spin box that the constructor keeps disabled.
void SSH2AdvancedOptionsPage::OnSelChangedCompression(const QString& text)
{
    pspinBoxLevel->setEnabled(!m_locked && text != tr(kNone));
}

void SSH2AdvancedOptionsPage::OnSelChangedCipherList(int row)
{
    SSH2::UpdateMoveButtons(pbtnCipherUp, pbtnCipherDown, row, pListCipher->count());
}

void SSH2AdvancedOptionsPage::OnSelChangedMACList(int row)
{
    SSH2::UpdateMoveButtons(pbtnMACUp, pbtnMACDown, row, pListMAC->count());
}

// A move changes only the row order in the widget. That order reaches the config through
// UpdateData, which reads the ticked rows.
void SSH2AdvancedOptionsPage::OnCipherUp() { SSH2::MoveCurrentItem(pListCipher, false); }
void SSH2AdvancedOptionsPage::OnCipherDown() { SSH2::MoveCurrentItem(pListCipher, true); }
void SSH2AdvancedOptionsPage::OnMACUp() { SSH2::MoveCurrentItem(pListMAC, false); }
void SSH2AdvancedOptionsPage::OnMACDown() { SSH2::MoveCurrentItem(pListMAC, true); }

// The texts hold the ticked names alone, so a "None" that is listed but not ticked raises no
// question. When both lists hold it, the user is asked once for the two together.
bool SSH2AdvancedOptionsPage::ConfirmNoneAlgorithms(const QString& ciphers, const QString& macs)
{
    bool noCipher = ciphers.contains(kNone);
    bool noMac = macs.contains(kNone);
    if (!noCipher && !noMac)
        return true;
    return ConfirmWeakAlgorithms(noCipher, noMac);
}

// Returns false when a list has no ticked entry or the user declines the question. All of these
// checks come before the first setter, so a refusal leaves the config as it was.
bool SSH2AdvancedOptionsPage::UpdateData()
{
    VString ciphers = SSH2::GetCheckedItems(pListCipher);
    if (ciphers.IsEmpty()) {
        SSH2::ShowPanelWarning(nullptr, SSH2::kMsgSelectOneCipher);
        return false;
    }
    VString macs = SSH2::GetCheckedItems(pListMAC);
    if (macs.IsEmpty()) {
        SSH2::ShowPanelWarning(nullptr, SSH2::kMsgSelectOneMac);
        return false;
    }
    // The display names are tested here, before translation, because "None" is their spelling and
    // not necessarily that of the protocol names.
    if (!ConfirmNoneAlgorithms(QString::fromLocal8Bit(ciphers.GetString()), QString::fromLocal8Bit(macs.GetString())))
        return false;
    if (!m_config || !m_support)
        return true;
    VStringI cipherNames;
    m_support->CipherNamesToProtocol(ciphers.GetString(), &cipherNames);
    m_config->SetCipherList(cipherNames.GetString());
    VStringI macNames;
    m_support->MacNamesToProtocol(macs.GetString(), &macNames);
    m_config->SetMacList(macNames.GetString());
    VStringI compression;
    m_support->CompressionNamesToProtocol(pcomboCompression->currentText().toLocal8Bit().constData(), &compression);
    VString stored = compression;
    // Plain zlib falls back to none with a server that has no compression.
    if (stored == "zlib")
        stored = VString("zlib,none");
    // LoadCompression reads the first entry only, so the pair "zlib,none" comes back as zlib the
    // next time the page opens.
    m_config->SetCompressionList(stored.GetString());
    m_config->SetCompressionLevel(pspinBoxLevel->value());
    m_config->SetAgentForwarding(ComboIndexToTriState(int(pchkEnableOpenSSHForwarding->checkState())));
    if (!m_hideCloseOnDisconnect)
        m_config->SetForceCloseOnExit(pchkForceCloseOnExit->isChecked());
    return true;
}

// The parent argument is not passed on, so nothing here ties the page's lifetime to it; the caller
// has to take the page over.
VPropertyTreePage* CreateSSH2AdvancedOptionsPage(QWidget*, bool connectionLocked, ISSH2ConnectConfig* config,
                                                 bool hideCloseOnDisconnect)
{
    return new SSH2AdvancedOptionsPage(connectionLocked, config, hideCloseOnDisconnect);
}
