/*
 * Builds a session for one quick connection and hands it back to the caller after OK. The
 * constructor fills m_session from the stored "Default" session or from g_template, lists the
 * product's protocols and embeds the chosen module's panel, which edits m_session directly.
 * Connect runs ValidateAndStore, and only an accepted panel ends the dialog with OK; DoModal then
 * calls ApplyQuickConnect. That step writes the global flags, refreshes g_template for the next
 * dialog and, when asked, adds the session to the tree.
 */
#include "options/session_manager/quick_connect_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cstring>

#include "config/config_save_lock.h"
#include "config/model/global_config.h"
#include "config/model/protocol_names.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "engine/session/connect_credentials.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/text/vunicode_string.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/property_tree/property_tree_page.h"
#include "options/session_tree/session_tree_store.h"

namespace {

// Copy of the session of the last confirmed quick connect of the process.
VUnknownPointer<SessionConfig> g_template;

// The two SSH modules count as one family: OnSelchangeProtocol leaves the port alone on a switch
// between them. CompareNoCase gives 0 on a match.
bool IsSshModule(const VString& name)
{
    return name.CompareNoCase("SSH2") == 0 || name.CompareNoCase("SSH1") == 0;
}

// A password typed on a protocol's page is that page's: it goes when the
// page goes, and no later connection is offered it.
void ForgetTypedPassword(IConnectConfig* connect)
{
    // Both forms go, the stored password and the temporary one; a connection without the
    // credentials interface has nothing to clear here.
    if (auto* credentials = QueryHeldInterface<IConnectCredentials>(connect, IID_IConnectCredentials)) {
        credentials->SetStoredPassword("", false);
        credentials->SetTemporaryPassword("");
    }
}

// Both flags must be on. PrepareSession then turns the tab flag on, and the constructor greys the
// tab box so that the user cannot change it.
bool BothOptionsForSeparateProcess(GlobalConfig* global)
{
    return global->GetFlag("Single Instance") && global->GetFlag("Launch New Windows in a Separate Process");
}

}  // namespace

VString QuickConnectNameForHost(const char* host)
{
    // A null host is treated as an empty one.
    VUnicodeString wide(host ? host : "");
    VString name(HostToFileName(wide.GetString(), L'_'));
    // HostToFileName leaves the other six.
    for (int i = 0; i < name.GetLength(); ++i)
        if (strchr("*?\"<>|", name[i]))
            name.SetAt(i, '_');
    // Only a name that is exactly "." or ".." is replaced, one underscore for each dot, because
    // these would read as directory references in a path. The comparison on the right runs before
    // the assignment, so it still sees the old name.
    if (name == "." || name == "..")
        name = name == "." ? "_" : "__";
    return name;
}

// Drops the reference at a chosen moment instead of during static destruction. A dialog opened
// afterwards finds no template and starts from the "Default" session again.
void ReleaseQuickConnectTemplate() { g_template = VUnknownPointer<SessionConfig>(); }

QuickConnectDialog::QuickConnectDialog(const char* folder, int productId, QWidget* parent, bool supportsTabs)
    : VDialog(parent), m_folder(folder ? folder : ""), m_productId(productId), m_supportsTabs(supportsTabs)
{
    // Comes first because the protocol list, the check boxes and the panel below are all set from
    // m_session and the flags it reads.
    PrepareSession();

    setObjectName("QuickConnectDialog");
    setWindowTitle(tr("Quick Connect"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    auto* protocolRow = new QGridLayout;
    protocolRow->setObjectName("playoutProtocol");
    auto* label = new QLabel(tr("&Protocol:"), this);
    label->setObjectName("plblProtocol");
    m_protocols = new QComboBox(this);
    m_protocols->setObjectName("pcomboProtocol");
    label->setBuddy(m_protocols);
    protocolRow->addWidget(label, 0, 0);
    protocolRow->setColumnMinimumWidth(0, 72);
    protocolRow->addWidget(m_protocols, 0, 1);
    protocolRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    grid->addLayout(protocolRow, 0, 0, 1, 3);
    m_placeholder = new QVBoxLayout;
    m_placeholder->setObjectName("playoutPlaceholder");
    grid->addLayout(m_placeholder, 1, 0, 1, 3);
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    m_showOnStartupBox = new QCheckBox(tr("Sho&w quick connect on startup"), this);
    m_showOnStartupBox->setObjectName("pchkShowOnStartUp");
    grid->addWidget(m_showOnStartupBox, 3, 0);
    m_saveSessionBox = new QCheckBox(tr("Sa&ve session"), this);
    m_saveSessionBox->setObjectName("pchkSaveSession");
    grid->addWidget(m_saveSessionBox, 3, 2);
    m_openInTabBox = new QCheckBox(tr("Open in &tab"), this);
    m_openInTabBox->setObjectName("pchkOpenInTab");
    grid->addWidget(m_openInTabBox, 4, 2);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName("pbtnBox");
    m_buttons->button(QDialogButtonBox::Ok)->setText(tr("Co&nnect"));
    grid->addWidget(m_buttons, 5, 2);
    for (QWidget* w : {static_cast<QWidget*>(m_showOnStartupBox), static_cast<QWidget*>(m_saveSessionBox),
                       static_cast<QWidget*>(m_openInTabBox), static_cast<QWidget*>(m_buttons)})
        w->setFocusPolicy(Qt::StrongFocus);

    // The list position is not the registry index: keep the index.
    VString current = m_session->GetActiveProtocolName();
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    for (unsigned i = 0; i < registry.Count(); ++i) {
        const ProtocolModuleEntry& entry = registry.At(i);
        // Modules of other products are left out, so positions and indexes drift apart: if
        // registry entries 0 and 1 belong to another product and entry 2 to this one, list item 0
        // carries the value 2.
        if (entry.productId != productId || entry.protocolName.CompareNoCase("None") == 0)
            continue;
        m_protocols->addItem(ToQString(entry.displayName), int(i));
        if (entry.protocolName.CompareNoCase(current.GetString()) == 0) {
            m_protocols->setCurrentIndex(m_protocols->count() - 1);
            m_moduleIndex = int(i);
        }
    }
    // The session's protocol is not in the list, so the first listed one is taken and also written
    // into the session; otherwise the panel and the active connection would belong to different
    // protocols. With an empty list m_moduleIndex stays -1 and no panel is made.
    if (m_moduleIndex < 0 && m_protocols->count() > 0) {
        m_protocols->setCurrentIndex(0);
        m_moduleIndex = m_protocols->itemData(0).toInt();
        m_session->SetActiveProtocolName(registry.At(unsigned(m_moduleIndex)).protocolName.GetString());
    }

    m_showOnStartupBox->setChecked(m_showOnStartup);
    m_saveSessionBox->setChecked(m_saveSession);
    m_openInTabBox->setChecked(m_openInTab);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QuickConnectDialog::OnConnect);
    connect(m_buttons, &QDialogButtonBox::rejected, this, [this] { EndDialog(kResultCancel); });
    // Connected only after the list is filled and selected, since adding the first item and
    // setCurrentIndex both emit this signal and would run the switch code during set-up.
    connect(m_protocols, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QuickConnectDialog::OnSelchangeProtocol);
    CreatePanel();

    if (!supportsTabs)
        m_openInTabBox->setText(tr("Open in a &tiled window"));
    if (productId == kProductTerminalClient)
        m_openInTabBox->setEnabled(!BothOptionsForSeparateProcess(GetGlobalConfig()));
    else
        m_openInTabBox->hide();
    UpdateConnectButton();
}

QuickConnectDialog::~QuickConnectDialog()
{
    // Runs after cancel as well as after OK, and reads the flag as ApplyQuickConnect may just have
    // written it.
    GlobalConfig* global = GetGlobalConfig();
    // Only one dialog opens at start-up.
    if (global->GetFlag("Show Quick Connect Dialog"))
        global->SetFlag("Show Connect Dialog", false);
    // Deleted here, while m_session is still held: the panel was given a bare pointer to the
    // session, and child widgets left to Qt would be destroyed only after this class's members are
    // gone.
    delete m_panel;
}

// Fills m_session and the initial check box states. The template, once there is one, is copied
// over the loaded "Default" session, so the dialog reopens with the last confirmed values.
void QuickConnectDialog::PrepareSession()
{
    GlobalConfig* global = GetGlobalConfig();
    m_openInTab = global->GetFlag("Open Sessions In Tab");
    m_saveSession = global->GetFlag("Save New Connect Entries");
    m_showOnStartup = global->GetFlag("Show Quick Connect Dialog");
    {
        TreeStore store;
        m_session = store.db.LoadSession("Default");
    }
    // Without a stored "Default" session an empty one is used, so m_session is never null from
    // here on.
    if (!m_session)
        m_session = VUnknownPointer<SessionConfig>(new SessionConfig);
    if (g_template) {
        m_session->CopyFrom(*g_template);
    } else {
        m_session->Commit();
        if (!m_session->HasActiveProtocol()) {
            const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
            // Takes the first module of this product that is not "None"; the bare CompareNoCase is
            // true when the names differ.
            for (unsigned i = 0; i < registry.Count(); ++i)
                if (registry.At(i).productId == m_productId && registry.At(i).protocolName.CompareNoCase("None")) {
                    m_session->SetActiveProtocolName(registry.At(i).protocolName.GetString());
                    break;
                }
        }
        // A clone, so that edits in this dialog do not reach the template. It is made before the
        // user does anything, so a cancelled first dialog leaves it behind too.
        g_template = VUnknownPointer<SessionConfig>(m_session->Clone());
    }
    if (BothOptionsForSeparateProcess(global))
        global->SetFlag("Open Sessions In Tab", true);
    m_session->SetQuickConnect(!m_saveSession);
    // Remembered so that OnSelchangeProtocol can tell a port the user has changed from the one the
    // dialog opened with. It stays 0 without an active connection.
    if (IConnectConfig* connect = m_session->GetActiveConnectConfig())
        m_initialPort = connect->GetPort();
}

int QuickConnectDialog::CurrentModule() const { return m_moduleIndex; }

// Replaces the panel with the one the current module creates for m_session. An index outside the
// registry or a module without a factory leaves no panel, but the old one is still removed;
// deleting the widget also takes it out of the placeholder layout.
void QuickConnectDialog::CreatePanel()
{
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    VPluginDialog* panel = nullptr;
    if (m_moduleIndex >= 0 && unsigned(m_moduleIndex) < registry.Count()) {
        const ProtocolModuleEntry& entry = registry.At(unsigned(m_moduleIndex));
        if (entry.createConfigPlugin)
            panel = entry.createConfigPlugin(this, m_session.Get());
    }
    delete m_panel;
    m_panel = panel;
    if (!panel)
        return;
    panel->SetOwner(this);
    // The panels write the host into the session as it is typed; each
    // change may make the session connectable.
    panel->SetHostnameSink(this);
    m_placeholder->addWidget(panel);
    panel->SetTabOrder(m_protocols, m_showOnStartupBox);
}

void QuickConnectDialog::HostnameChanged() { UpdateConnectButton(); }

void QuickConnectDialog::UpdateConnectButton()
{
    // With no active connection the test stops at the null pointer and the button is disabled. The
    // reason Validate reports is not used.
    IConnectConfig* connect = m_session->GetActiveConnectConfig();
    int reason = 0;
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(connect && connect->Validate(reason));
}

void QuickConnectDialog::OnSelchangeProtocol(int position)
{
    // Qt reports -1 when the box has no current item, and there is no module to switch to.
    if (position < 0)
        return;
    int index = m_protocols->itemData(position).toInt();
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    // The cast turns a negative index into a huge one, so a single test rejects both ends.
    // Choosing the current module again keeps its panel and what was typed there.
    if (index == m_moduleIndex || unsigned(index) >= registry.Count())
        return;
    m_session->SetQuickConnect(!m_saveSession);
    VString oldName = m_moduleIndex >= 0 ? registry.At(unsigned(m_moduleIndex)).protocolName : VString();
    const VString& newName = registry.At(unsigned(index)).protocolName;
    m_moduleIndex = index;
    // The old panel stores its fields while its protocol is still the active one. Its result is
    // ignored, so unfinished input does not block the switch.
    if (m_panel)
        m_panel->UpdateData();
    // Must come before SetActiveProtocolName, after which the active connection is the new
    // protocol's and the old one would keep its password.
    ForgetTypedPassword(m_session->GetActiveConnectConfig());
    bool resetPort = false;
    if (!(IsSshModule(oldName) && IsSshModule(newName)) && m_portUntouched) {
        IConnectConfig* connect = m_session->GetActiveConnectConfig();
        // Decided before the switch, from the old protocol's port. Opened on SSH2 with port 22 and
        // switched to Telnet, 22 equals m_initialPort and is reset; had the user typed 2222, the
        // values would differ and no reset would follow.
        resetPort = connect && connect->GetPort() == m_initialPort;
    }
    m_session->SetActiveProtocolName(newName.GetString());
    if (resetPort) {
        // The new protocol's default, not the port carried over.
        if (IConnectConfig* connect = m_session->GetActiveConnectConfig())
            connect->ResetPortToDefault();
        // Cleared only here, so at most one switch in a dialog's life resets the port.
        m_portUntouched = false;
    }
    // Made after the switch and the port reset, so that the new panel is built from a session
    // already in its final state.
    CreatePanel();
    UpdateConnectButton();
}

bool QuickConnectDialog::ValidateAndStore()
{
    // A panel that refuses its input stops everything: the members keep their old values and the
    // dialog stays open.
    if (m_panel && !m_panel->UpdateData())
        return false;
    m_showOnStartup = m_showOnStartupBox->isChecked();
    m_saveSession = m_saveSessionBox->isChecked();
    m_openInTab = m_openInTabBox->isChecked();
    VString shown;
    VStringFromQString(shown, m_protocols->currentText());
    // The list shows display names while the session holds protocol names, hence the conversion.
    // An empty result leaves the session's protocol as it is.
    VString canonical = CanonicalProtocolName(shown.GetString());
    if (!canonical.IsEmpty() && canonical.CompareNoCase(m_session->GetActiveProtocolName().GetString()) != 0)
        m_session->SetActiveProtocolName(canonical.GetString());
    return true;
}

void QuickConnectDialog::OnConnect()
{
    if (ValidateAndStore())
        OnOK();
}

int QuickConnectDialog::DoModal()
{
    // The dialog has already ended when the choice is applied, and a cancel skips
    // ApplyQuickConnect altogether.
    int result = VDialog::DoModal();
    if (result == kResultOk)
        ApplyQuickConnect();
    return result;
}

void QuickConnectDialog::ApplyQuickConnect()
{
    GlobalConfig* global = GetGlobalConfig();
    global->SetFlag("Open Sessions In Tab", m_openInTab);
    global->SetFlag("Save New Connect Entries", m_saveSession);
    global->SetFlag("Show Quick Connect Dialog", m_showOnStartup);
    // The host typed here names the target: the configuration it started
    // from may have had none, and a prompt would not offer to save a password.
    if (IConnectConfig* typed = m_session->GetActiveConnectConfig())
        typed->SetTargetMissing(typed->GetHostName().IsEmpty());
    // Cloned before the password is removed, and removed from the clone only: m_session still
    // needs it for the connection about to be made.
    g_template = VUnknownPointer<SessionConfig>(m_session->Clone());
    ForgetTypedPassword(g_template->GetActiveConnectConfig());
    // Set again because the box may have changed since PrepareSession. A session that is not saved
    // goes to the caller at this point, and m_savedPath stays empty.
    m_session->SetQuickConnect(!m_saveSession);
    if (!m_saveSession)
        return;
    IConnectConfig* connect = m_session->GetActiveConnectConfig();
    // A password typed here is for this connection only, never stored.
    if (auto* credentials = QueryHeldInterface<IConnectCredentials>(connect, IID_IConnectCredentials)) {
        // Copied out first, since the next calls overwrite the credentials. The password moves
        // from the stored slot to the temporary one, so this connection can still use it.
        VString typed = credentials->GetPassword();
        if (!typed.IsEmpty()) {
            credentials->SetStoredPassword("", false);
            credentials->SetTemporaryPassword(typed.GetString());
        }
    }
    VString base = QuickConnectNameForHost(connect ? connect->GetHostName().GetString() : "");
    // Declared before the store and therefore destroyed after it: the hold covers the whole time
    // the store is open, including its destruction.
    ConfigSaveLock hold;
    TreeStore store;
    // The host name is only a starting point; the name used is the one the store returns for this
    // folder. m_savedPath is set only if AddSession then succeeds.
    VString name = store.db.GetUniqueName(m_folder.GetString(), base.GetString());
    m_session->SetQuickConnect(false);
    m_session->Commit();
    // Joined with "/": a sub-folder, not a name holding a backslash.
    if (store.db.AddSession(m_folder.GetString(), name.GetString(), *m_session))
        m_savedPath = m_session->GetSessionPath();
}
