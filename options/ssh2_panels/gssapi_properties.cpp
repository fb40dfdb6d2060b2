/*
 * Lets the user choose how a session authenticates with GSSAPI and writes the choice to its config
 * on OK. The constructor reads the stored values through the base class and turns them into
 * display texts with two tables; OnOK sends the combo texts to Store, which reverses the lookup.
 * The SPN section starts folded, and its fields follow the manual check box. Nothing reaches the
 * config before OnOK, so Cancel has nothing to undo.
 */
#include "options/ssh2_panels/gssapi_properties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "connection/config/ssh2_config_interfaces.h"
#include "connection/dialogs/option_confirmations.h"
#include "ssh/settings/ssh2_global_config.h"
#include "widgets/helpers/string_bridges.h"
#include "options/ssh2_panels/ssh2_panel_messages.h"

namespace SSH2 {

const char kDefaultGssapiSpn[] = "host@$(HOST)";
// The order matters: it is the order of the combo entries, entry 0 is the fallback for an unknown
// stored value, and Method and Delegation pick their defaults by index.
const GssapiChoice kGssapiMethods[3] = {
    {"auto-detect", "Auto Detect"}, {"gssapi", "GSSAPI"}, {"gss-ms-kerberos", "MS Kerberos"}};
const GssapiChoice kGssapiDelegations[3] = {{"none", "None"}, {"limited", "Limited"}, {"full", "Full"}};

QString GssapiMethodToDisplay(const QString& value, const GssapiChoice (&table)[3])
{
    for (const GssapiChoice& choice : table)
        if (value.compare(QLatin1String(choice.stored), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(choice.display);
    return QString();
}

// The display texts are not translated, so a combo's text can be looked up here in any interface
// language.
QString GssapiDisplayToMethod(const QString& text, const GssapiChoice (&table)[3])
{
    for (const GssapiChoice& choice : table)
        if (text.compare(QLatin1String(choice.display), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(choice.stored);
    return QString();
}

QString GssapiPropertiesBase::Method() const
{
    return m_config ? ToQString(m_config->GetGssapiMethod()) : QString::fromLatin1(kGssapiMethods[0].stored);
}

// Without a config the default is entry 2, "full". An unknown stored value is handled elsewhere,
// by FillChoices, and ends at entry 0, "None".
QString GssapiPropertiesBase::Delegation() const
{
    return m_config ? ToQString(m_config->GetGssapiDelegation()) : QString::fromLatin1(kGssapiDelegations[2].stored);
}

QString GssapiPropertiesBase::Spn() const
{
    // Preset with the default, which is what the caller gets when there is no config to ask.
    VString spn(kDefaultGssapiSpn);
    if (m_config)
        m_config->GetServicePrincipalName(&spn);
    return ToQString(spn);
}

void GssapiPropertiesBase::Store(const QString& methodText, const QString& delegationText, bool manual,
                                 const QString& spn)
{
    if (!m_config)
        return;
    // Ticking the box but leaving the text empty stores host@$(HOST). When the constructor reads
    // that value back, it compares equal to the default and the box shows unticked.
    QString stored = manual && !spn.isEmpty() ? spn : QString::fromLatin1(kDefaultGssapiSpn);
    m_config->SetGssapiSpn(stored.toUtf8().constData());
    // A text that is not in the table would pass an empty string to the setter. The dialog avoids
    // this by filling its combos from the same tables.
    m_config->SetGssapiMethod(GssapiDisplayToMethod(methodText, kGssapiMethods).toUtf8().constData());
    m_config->SetGssapiDelegation(GssapiDisplayToMethod(delegationText, kGssapiDelegations).toUtf8().constData());
}

namespace {

void FillChoices(QComboBox* combo, const GssapiChoice (&table)[3], const QString& stored)
{
    for (const GssapiChoice& choice : table)
        combo->addItem(QString::fromLatin1(choice.display));
    // The search ignores case. A stored "GSS-MS-KERBEROS" becomes "MS Kerberos" and selects index
    // 2. An unknown value becomes an empty text, which matches no entry and gives -1, so entry 0
    // is selected and OK would then store that entry.
    int index = combo->findText(GssapiMethodToDisplay(stored, table), Qt::MatchFixedString);
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

}  // namespace

GssapiPropertiesDialog::GssapiPropertiesDialog(IAuthenticationConfigGssapi* config, QWidget* parent)
    : VDialog(parent), GssapiPropertiesBase(config)
{
    setObjectName("GssapiPropertiesDialogClass");
    setWindowTitle(tr("GSSAPI Properties"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* grid = new QGridLayout();
    plabelMethod = new QLabel(tr("&Method:"), this);
    plabelMethod->setObjectName("plabelMethod");
    pcomboMethod = new QComboBox(this);
    pcomboMethod->setObjectName("pcomboMethod");
    plabelMethod->setBuddy(pcomboMethod);
    plabelDelegation = new QLabel(tr("&Delegation"), this);
    plabelDelegation->setObjectName("plabelDelegation");
    pcomboDelegation = new QComboBox(this);
    pcomboDelegation->setObjectName("pcomboDelegation");
    plabelDelegation->setBuddy(pcomboDelegation);
    grid->addWidget(plabelMethod, 0, 0);
    grid->addWidget(pcomboMethod, 0, 1);
    grid->addWidget(plabelDelegation, 1, 0);
    grid->addWidget(pcomboDelegation, 1, 1);
    grid->setRowStretch(2, 1);
    top->addLayout(grid, 1);
    auto* buttons = new QVBoxLayout();
    pboxOkCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    pboxOkCancel->setObjectName("pboxOkCancel");
    buttons->addWidget(pboxOkCancel);
    pbtnAdvanced = new QPushButton(tr("<< &Advanced"), this);
    pbtnAdvanced->setObjectName("pbtnAdvanced");
    buttons->addWidget(pbtnAdvanced);
    buttons->addStretch();
    top->addLayout(buttons);
    outer->addLayout(top);
    plineHorz = new QFrame(this);
    plineHorz->setObjectName("plineHorz");
    plineHorz->setFrameShape(QFrame::HLine);
    plineHorz->setFrameShadow(QFrame::Sunken);
    outer->addWidget(plineHorz);
    pgroupSpn = new QGroupBox(tr("SPN (Server Principal Name)"), this);
    pgroupSpn->setObjectName("pgroupSpn");
    auto* spn = new QGridLayout(pgroupSpn);
    pchkManualSpn = new QCheckBox(tr("Ma&nually specify the SPN (default is host@$(HOST))"), pgroupSpn);
    pchkManualSpn->setObjectName("pchkManualSpn");
    plabelSpn = new QLabel(tr("&SPN:"), pgroupSpn);
    plabelSpn->setObjectName("plabelSpn");
    peditSpn = new QLineEdit(pgroupSpn);
    peditSpn->setObjectName("peditSpn");
    plabelSpn->setBuddy(peditSpn);
    plabelFormat = new QLabel(tr("Format: host@<host name>@<realm name>"), pgroupSpn);
    plabelFormat->setObjectName("plabelFormat");
    // The text holds angle brackets, which automatic format detection could take for markup and
    // hide.
    plabelFormat->setTextFormat(Qt::PlainText);
    plabelSubstitutions = new QLabel(tr("Available substitutions: $(HOST), $(PORT)"), pgroupSpn);
    plabelSubstitutions->setObjectName("plabelSubstitutions");
    spn->addWidget(pchkManualSpn, 0, 0, 1, 2);
    spn->addWidget(plabelSpn, 1, 0);
    spn->addWidget(peditSpn, 1, 1);
    spn->addWidget(plabelFormat, 2, 1);
    spn->addWidget(plabelSubstitutions, 3, 1);
    outer->addWidget(pgroupSpn);

    FillChoices(pcomboMethod, kGssapiMethods, Method());
    FillChoices(pcomboDelegation, kGssapiDelegations, Delegation());
    QString current = Spn();
    // No separate flag is stored for the check box: any SPN other than the exact, case-sensitive
    // default counts as manual.
    bool manual = current != QLatin1String(kDefaultGssapiSpn);
    // Called directly because setChecked does not emit clicked, the signal that later drives this
    // slot.
    OnManualSpn(manual);
    pchkManualSpn->setChecked(manual);
    peditSpn->setText(current);
    ShowAdvanced(false);
    if (!HasConfig()) {
        // Nothing to edit: show the defaults, and only Cancel does anything.
        for (QWidget* w : std::initializer_list<QWidget*>{pcomboMethod, pcomboDelegation, pchkManualSpn, peditSpn})
            w->setEnabled(false);
    }

    connect(pboxOkCancel, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(pboxOkCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(pbtnAdvanced, &QPushButton::clicked, this, &GssapiPropertiesDialog::OnAdvanced);
    connect(pchkManualSpn, &QCheckBox::clicked, this, &GssapiPropertiesDialog::OnManualSpn);
}

void GssapiPropertiesDialog::ShowAdvanced(bool show)
{
    pbtnAdvanced->setText(PanelMessageText(show ? kMsgAdvancedHide : kMsgAdvancedShow));
    plineHorz->setVisible(show);
    pgroupSpn->setVisible(show);
    // A fixed-size constraint ties the dialog to its layout's size hint, so it shrinks when the
    // section is folded as well as growing when it opens.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
}

// isHidden reports the section's own state. isVisible would also be false whenever the dialog
// itself is not on screen.
void GssapiPropertiesDialog::OnAdvanced() { ShowAdvanced(pgroupSpn->isHidden()); }

void GssapiPropertiesDialog::OnManualSpn(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{peditSpn, plabelFormat, plabelSpn, plabelSubstitutions})
        w->setEnabled(enable);
}

// Without a config the box is unticked, so the confirmation is skipped, Store returns at once and
// the dialog still ends with 1.
void GssapiPropertiesDialog::OnOK()
{
    QString text = peditSpn->text();
    bool manual = pchkManualSpn->isChecked();
    // Only a manual SPN needs the confirmation. A refusal leaves the dialog open with the entries
    // intact and nothing stored.
    if (manual && !ConfirmInsecureDnsSpn(this, text, GetSSH2GlobalConfig()))
        return;
    Store(pcomboMethod->currentText(), pcomboDelegation->currentText(), manual, text);
    EndDialog(1);
}

}  // namespace SSH2
