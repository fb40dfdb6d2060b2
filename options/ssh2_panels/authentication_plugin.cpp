/*
 * Presents a session's authentication methods as an ordered check list and opens the matching
 * properties dialog for the current one. The constructor sets the config, creates the algorithm
 * support, loads the list and then connects the signals. Rows carry display names, which are
 * turned back into protocol names whenever the code has to decide or store something. Selection
 * and tick changes both end in OnItemChanged, which decides whether Properties is available. The
 * list's ticks and order reach the config through UpdateData, while the public-key dialog first
 * makes the owner commit its own edits.
 */
#include "options/ssh2_panels/authentication_plugin.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "connection/config/ssh2_config_interfaces.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "options/key_tools/password_properties.h"
#include "options/key_tools/session_public_key.h"
#include "options/ssh2_panels/check_list_widgets.h"
#include "options/ssh2_panels/gssapi_properties.h"
#include "options/ssh2_panels/ssh2_panel_messages.h"

namespace SSH2 {

namespace {

const int kListHeight = 105;
// The session options' mode whose password properties change the local copy only.
const int kLocalPasswordMode = 3;

}  // namespace

AuthenticationPlugin::AuthenticationPlugin(IUpdateData* owner, int mode, ISSH2ConnectConfig* config,
                                           IUploadPublicKey* uploader)
    : m_mode(mode), m_owner(owner), m_uploader(uploader)
{
    setObjectName("AuthenticationPluginClass");
    setWindowTitle("Form");
    setFocusPolicy(Qt::NoFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pgroupboxAuthentication = new QGroupBox(tr("Authentication"), this);
    pgroupboxAuthentication->setObjectName("pgroupboxAuthentication");
    outer->addWidget(pgroupboxAuthentication);
    auto* grid = new QGridLayout(pgroupboxAuthentication);
    plistAuthenticationTypes = MakeCheckList(pgroupboxAuthentication, "plistAuthenticationTypes", kListHeight);
    grid->addWidget(plistAuthenticationTypes, 0, 0, 4, 1);
    pbtnAuthenticationUp = MakeMoveButton(pgroupboxAuthentication, "pbtnAuthenticationUp", false, "...");
    pbtnAuthenticationDown = MakeMoveButton(pgroupboxAuthentication, "pbtnAuthenticationDown", true, "...");
    grid->addWidget(pbtnAuthenticationUp, 0, 1);
    grid->addWidget(pbtnAuthenticationDown, 1, 1);
    grid->setRowStretch(2, 1);
    pbtnProperties = new QPushButton(tr("Prop&erties..."), pgroupboxAuthentication);
    pbtnProperties->setObjectName("pbtnProperties");
    grid->addWidget(pbtnProperties, 3, 1);

    // Load needs both the config and the algorithm support, so they come first. The signals are
    // connected after it, which keeps the first fill from running the handlers.
    SetConfig(config);
    CreateAlgorithmSupport();
    Load();
    connect(pbtnProperties, &QPushButton::clicked, this, &AuthenticationPlugin::OnProperties);
    connect(pbtnAuthenticationUp, &QToolButton::clicked, this, &AuthenticationPlugin::OnAuthUp);
    connect(pbtnAuthenticationDown, &QToolButton::clicked, this, &AuthenticationPlugin::OnAuthDown);
    connect(plistAuthenticationTypes, &QListWidget::currentRowChanged, this,
            &AuthenticationPlugin::OnSelChangedAuthList);
    connect(plistAuthenticationTypes, &QListWidget::itemChanged, this, &AuthenticationPlugin::OnItemChanged);
    OnSelChangedAuthList(-1);
    // Selecting the first row now runs the connected handler, which sets Properties and the move
    // buttons for that row. An empty list keeps the state set for row -1.
    if (plistAuthenticationTypes->count() > 0)
        plistAuthenticationTypes->setCurrentRow(0);
}

// Either neighbour may be null and is then left out of the chain. With no `before`, five widgets
// remain and four links are made, starting at the list.
void AuthenticationPlugin::SetTabOrder(QWidget* before, QWidget* after)
{
    QWidget* chain[] = {before, plistAuthenticationTypes, pbtnAuthenticationUp, pbtnAuthenticationDown,
                        pbtnProperties, after};
    QWidget* last = nullptr;
    for (QWidget* w : chain) {
        if (!w)
            continue;
        if (last)
            QWidget::setTabOrder(last, w);
        last = w;
    }
}

void AuthenticationPlugin::Load()
{
    plistAuthenticationTypes->clear();
    SSH::IAlgorithmSupport* support = GetAlgorithmSupport();
    // The list was cleared above, so a missing config or support leaves it empty with Properties
    // disabled.
    if (!GetConfig() || !support) {
        OnSelChangedAuthList(-1);
        return;
    }
    VStringI configured;
    support->AuthNamesToDisplay(GetConfig()->GetAuthenticationMethods().GetString(), &configured);
    VStringI all;
    support->GetAuthDisplayList(&all, false);
    FillList(configured.GetString(), all.GetString());
    // After a reload nothing is current, so nothing acts on a stale row.
    OnSelChangedAuthList(-1);
}

void AuthenticationPlugin::AddItem(const char* name, bool checked)
{
    AppendCheckItem(plistAuthenticationTypes, name, checked);
}

bool AuthenticationPlugin::HasItem(const char* name) { return ListHasItem(plistAuthenticationTypes, name); }

// Having no owner counts as a refusal, the same as an owner whose UpdateData fails.
bool AuthenticationPlugin::CommitOwner() { return m_owner && m_owner->UpdateData(); }

bool AuthenticationPlugin::CheckData()
{
    if (!GetCheckedItems(plistAuthenticationTypes).IsEmpty())
        return true;
    ShowPanelWarning(this, kMsgCheckOneAuthMethod);
    return false;
}

// The check runs first, so a list with nothing ticked shows the warning and leaves the stored
// methods untouched.
bool AuthenticationPlugin::UpdateData()
{
    if (!CheckData())
        return false;
    VString checked = GetCheckedItems(plistAuthenticationTypes);
    if (!GetConfig() || !GetAlgorithmSupport())
        return true;
    VStringI names;
    GetAlgorithmSupport()->AuthNamesToProtocol(checked.GetString(), &names);
    GetConfig()->SetAuthenticationMethods(names.GetString());
    return true;
}

// Gives an empty name when there is no algorithm support; callers compare the result with fixed
// names, so it then matches none of them.
VString AuthenticationPlugin::ProtocolName(const QString& displayName) const
{
    VStringI name;
    if (GetAlgorithmSupport())
        GetAlgorithmSupport()->AuthNamesToProtocol(displayName.toLocal8Bit().constData(), &name);
    return name;
}

void AuthenticationPlugin::ShowAuthMethodProperties(int mode, const QString& displayName, IUploadPublicKey* uploader,
                                                    QWidget* parent)
{
    ISSH2ConnectConfig* config = GetConfig();
    if (!config)
        return;
    // The choice is made on the protocol name, so it does not depend on how a method is worded in
    // the list. A name without a branch here opens nothing.
    VString name = ProtocolName(displayName);
    if (name == "password") {
        // SSH1 sessions and mode 3 get the dialog for the local password alone; the other modes
        // also pass the uploader on. Keyboard-interactive uses the local dialog in every mode.
        if (config->IsSsh1() || mode == kLocalPasswordMode)
            RunChangeLocalPasswordDialog(config, parent);
        else
            RunPasswordPropertiesDialog(config, uploader, parent);
    } else if (name == "keyboard-interactive") {
        RunChangeLocalPasswordDialog(config, parent);
    } else if (name == "publickey") {
        // The owner's pending edits are written before the dialog works on the config. If the
        // owner refuses them, the dialog does not open.
        if (CommitOwner())
            RunPublicKeyPropertiesDialog(config, uploader, parent);
    } else if (name == "gssapi") {
        VUnknownPointer<IAuthenticationConfigGssapi> gssapi;
        void* found = nullptr;
        // QueryInterface returns a pointer that already carries a reference, so it is wrapped
        // without AddRefPointer. If the config does not offer the interface, the dialog is built
        // with a null pointer.
        if (config->QueryInterface(IID_IAuthenticationConfigGssapi, &found) == S_OK && found)
            gssapi = VUnknownPointer<IAuthenticationConfigGssapi>(static_cast<IAuthenticationConfigGssapi*>(found));
        GssapiPropertiesDialog dialog(gssapi.Get(), parent);
        dialog.DoModal();
    }
}

void AuthenticationPlugin::OnProperties()
{
    QListWidgetItem* item = plistAuthenticationTypes->currentItem();
    if (item)
        ShowAuthMethodProperties(m_mode, item->text(), m_uploader, this);
}

void AuthenticationPlugin::OnAuthUp() { MoveCurrentItem(plistAuthenticationTypes, false); }

void AuthenticationPlugin::OnAuthDown() { MoveCurrentItem(plistAuthenticationTypes, true); }

// Row -1 is Qt's value for no current row, and Load and the constructor pass it directly to reset
// the buttons.
void AuthenticationPlugin::OnSelChangedAuthList(int row)
{
    if (row == -1)
        pbtnProperties->setEnabled(false);
    else
        OnItemChanged(plistAuthenticationTypes->item(row));
    UpdateMoveButtons(pbtnAuthenticationUp, pbtnAuthenticationDown, row, plistAuthenticationTypes->count());
}

// Reached from a tick change as well as from a new selection. When another row is current the item
// is ignored, so ticking row 3 while row 1 is current leaves the button as row 1 set it.
void AuthenticationPlugin::OnItemChanged(QListWidgetItem* item)
{
    if (!item)
        return;
    // Only the current row's button state is shown.
    if (item != plistAuthenticationTypes->currentItem() && plistAuthenticationTypes->currentItem())
        return;
    // "tis-firewall" has no branch in ShowAuthMethodProperties, so the button would do nothing for
    // it. A new method with a dialog needs a branch there, one without needs an exception here.
    bool enable = item->checkState() == Qt::Checked && ProtocolName(item->text()) != "tis-firewall";
    pbtnProperties->setEnabled(enable);
}

// The widget is created without a parent, so the caller has to place it in a layout or delete it.
VPluginDialog* CreateAuthenticationPlugin(IUpdateData* owner, int mode, ISSH2ConnectConfig* config,
                                          IUploadPublicKey* uploader)
{
    return new AuthenticationPlugin(owner, mode, config, uploader);
}

}  // namespace SSH2
