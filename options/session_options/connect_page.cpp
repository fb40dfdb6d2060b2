/*
 * Shows and edits a session's name, protocols, pre-connect command and description. Depending on
 * which clients are available, the two protocol sides have a list each or one side uses a single
 * combo box, and the rest of the code works through the list pointers chosen in the constructor.
 * List items carry registry indexes, with -1 for a protocol that is not registered. A protocol
 * choice goes to the session and the dialog at once, while the other fields wait for Commit, which
 * checks before it stores.
 */
#include "options/session_options/connect_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cstring>

#include "config/model/config_passphrase.h"
#include "config/model/protocol_names.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "config/model/sibling_programs.h"
#include "config/profile_blob.h"
#include "config/profile_store.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/helpers/hostless_protocols.h"
#include "options/helpers/name_checks.h"
#include "options/session_options/page_widgets.h"
#include "options/session_options/session_options_dialog.h"

namespace {

const int kTerminalProductId = 3;
const int kOtherTerminalProductId = 8;
const uint32_t kMessageProtocolUnsupported = 0xE137000Bu;
const uint32_t kMessageBothNone = 0x613800E1u;

void ShowNoParent(uint32_t code, const char* insert = nullptr)
{
    VReportMessageParams message(code);
    if (insert)
        message.AddArgument(insert);
    VReportMessageBoxNoParent(message, kBoxOk, nullptr);
}

}  // namespace

SessionConnectPage::SessionConnectPage(SessionConfig* session, bool connectionLocked, bool newSession,
                                       bool nameFixed)
    : connectionLocked_(connectionLocked), newSession_(newSession), nameFixed_(nameFixed)
{
    // The page takes its own reference to the session; the pointer is used at once and must not be
    // null.
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setWindowTitle(tr("Connection:Connection"));
    setObjectName("SessionConnectPage");
    BuildForm();
    name_->setText(ToQString(session->GetSessionName()));
    // With both clients each side has its own list in the group and the single combo is hidden.
    // With one client the single combo serves the side that is available, and the other side's
    // list pointer is not assigned here, which is why later code tests each pointer.
    if (AreBothClientsAvailable()) {
        protocolLabel_->hide();
        protocol_->hide();
        terminalList_ = terminal_;
        terminalListLabel_ = terminalLabel_;
        transferList_ = transfer_;
        transferListLabel_ = transferLabel_;
    } else {
        protocolGroup_->hide();
        if (IsTerminalClientAvailable()) {
            terminalList_ = protocol_;
            terminalListLabel_ = protocolLabel_;
        } else if (IsFileClientAvailable()) {
            transferList_ = protocol_;
            transferListLabel_ = protocolLabel_;
        }
    }
    // Done before the signals are connected, so the initial selection does not run the change
    // handlers.
    FillProtocolLists();
    VString command;
    if (session->HasActiveProtocol())
        if (IConnectConfig* config = session->GetActiveConnectConfig())
            config->GetPreConnectCommand(0, command);
    preConnect_->setText(ToQString(command));
    shownPreConnect_ = command;
    description_->setPlainText(ToQString(JoinLines(session->m_description.GetValue(), true)));
    connect(protocol_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SessionConnectPage::OnSelchangeProtocol);
    connect(terminal_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SessionConnectPage::OnSelchangeTermProtocol);
    connect(transfer_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SessionConnectPage::OnSelchangeTransferProtocol);
}

SessionConnectPage::~SessionConnectPage() = default;

void SessionConnectPage::BuildForm()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout();
    name_ = NamedWidget<QLineEdit>("peditName", this);
    nameLabel_ = BuddyLabel("&Name:", "plblName", name_, this);
    protocol_ = NamedWidget<QComboBox>("pcomboProtocol", this);
    protocolLabel_ = BuddyLabel("&Protocol:", "plblProtocol", protocol_, this);
    grid->addWidget(nameLabel_, 0, 0);
    grid->addWidget(name_, 0, 1, 1, 2);
    grid->addWidget(protocolLabel_, 1, 0);
    grid->addWidget(protocol_, 1, 1);
    grid->setColumnStretch(2, 1);
    page->addLayout(grid);

    protocolGroup_ = new QGroupBox(tr("Protocol"), this);
    protocolGroup_->setObjectName("pgroupProtocol");
    auto* protocols = new QGridLayout(protocolGroup_);
    terminal_ = NamedWidget<QComboBox>("pcomboTerminal", protocolGroup_);
    terminalLabel_ = BuddyLabel("&Terminal:", "plblTerminal", terminal_, protocolGroup_);
    transfer_ = NamedWidget<QComboBox>("pcomboFileTransfer", protocolGroup_);
    transferLabel_ = BuddyLabel("&File Transfer:", "plblFileTransfer", transfer_, protocolGroup_);
    protocols->addWidget(terminalLabel_, 0, 0);
    protocols->addWidget(terminal_, 0, 1);
    protocols->addWidget(transferLabel_, 1, 0);
    protocols->addWidget(transfer_, 1, 1);
    protocols->setColumnStretch(1, 1);
    page->addWidget(protocolGroup_);

    auto* shell = new QGroupBox(tr("Local shell command"), this);
    shell->setObjectName("groupBox");
    auto* shellLayout = new QGridLayout(shell);
    preConnect_ = NamedWidget<QLineEdit>("peditPreConnect", shell);
    preConnectLabel_ = BuddyLabel("Pre-&connect:", "plblPreConnect", preConnect_, shell);
    shellLayout->addWidget(preConnectLabel_, 0, 0);
    shellLayout->addWidget(preConnect_, 0, 1);
    page->addWidget(shell);

    auto* describe = new QGroupBox(tr("D&escription"), this);
    describe->setObjectName("pgroupDescription");
    auto* describeLayout = new QVBoxLayout(describe);
    auto* hint = new QLabel(
        tr("Enter a description below that may be optionally displayed in the Connect window."), describe);
    hint->setObjectName("plblDescription");
    hint->setWordWrap(true);
    description_ = NamedWidget<QPlainTextEdit>("peditDescription", describe);
    description_->setTabChangesFocus(true);
    hint->setBuddy(description_);
    describeLayout->addWidget(hint);
    describeLayout->addWidget(description_);
    page->addWidget(describe);
    page->addStretch(1);

    setTabOrder(name_, protocol_);
    setTabOrder(protocol_, terminal_);
    setTabOrder(terminal_, transfer_);
    setTabOrder(transfer_, preConnect_);
    setTabOrder(preConnect_, description_);
}

// Adds the entries of one product and returns the selected row, or -1 if the product has none. The
// item data is the registry index, not the row: entries 1 and 4 become rows 0 and 1 with data 1
// and 4, so a current name matching entry 4 returns 1. An unmatched name becomes row 2 with data
// -1.
int SessionConnectPage::FillProtocolList(QComboBox* list, int productId, const VString& current)
{
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    int selected = -1;
    for (unsigned i = 0; i < registry.Count(); ++i) {
        const ProtocolModuleEntry& entry = registry.At(i);
        if (entry.productId != productId)
            continue;
        list->addItem(ToQString(entry.displayName), int(i));
        if (entry.protocolName.CompareNoCase(current) == 0)
            selected = list->count() - 1;
    }
    // A protocol this program does not register stays visible, and refused.
    if (selected < 0 && list->count() > 0) {
        list->addItem(ToQString(ProtocolDisplayName(current.GetString())), -1);
        selected = list->count() - 1;
    }
    list->setCurrentIndex(selected);
    return selected;
}

void SessionConnectPage::FillProtocolLists()
{
    if (transferList_)
        lastTransfer_ = FillProtocolList(transferList_, GetTransferProductId(), session_->GetTransferProtocolName());
    if (terminalList_) {
        lastTerminal_ = FillProtocolList(terminalList_, kTerminalProductId, session_->GetTerminalProtocolName());
        // -1 comes back only when nothing was added, so the second product fills an empty list
        // rather than extending one.
        if (lastTerminal_ == -1)
            lastTerminal_ =
                FillProtocolList(terminalList_, kOtherTerminalProductId, session_->GetTerminalProtocolName());
    }
}

bool SessionConnectPage::OnSetActive()
{
    UpdateControlStates();
    return VPropertyTreePage::OnSetActive();
}

void SessionConnectPage::UpdateControlStates()
{
    nameLabel_->setEnabled(IsNameEditable());
    name_->setEnabled(IsNameEditable());
    for (QComboBox* list : {terminalList_, transferList_})
        if (list) {
            list->setEnabled(!connectionLocked_);
            (list == terminalList_ ? terminalListLabel_ : transferListLabel_)->setEnabled(!connectionLocked_);
        }
    // Has to follow the loop, which would enable the transfer list again.
    if (terminalList_ && transferList_ && IsHostlessProtocol(SelectedProtocol(terminalList_).GetString()))
        ForceTransferNone();
    // The stored command cannot be read or written.
    if (IsConfigPassphraseUnavailable()) {
        preConnectLabel_->setEnabled(false);
        preConnect_->setEnabled(false);
    }
}

// Setting the index emits the change signal, so once the signals are connected the transfer
// handler stores None in the session. If the list has no None item the selection stays and the
// list is only disabled.
void SessionConnectPage::ForceTransferNone()
{
    int none = transferList_->findText("None", Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (none >= 0)
        transferList_->setCurrentIndex(none);
    transferList_->setEnabled(false);
}

// -1 stands for a missing list, a row out of range and an unregistered protocol alike.
int SessionConnectPage::ItemIndex(QComboBox* list, int listIndex)
{
    if (!list || listIndex < 0 || listIndex >= list->count())
        return -1;
    return list->itemData(listIndex).toInt();
}

// Works from the visible text, because an unregistered item has no registry entry to take the name
// from.
VString SessionConnectPage::SelectedProtocol(QComboBox* list)
{
    VString text;
    VStringFromQString(text, list->currentText());
    return CanonicalProtocolName(text.GetString());
}

SessionOptionsDialogBase* SessionConnectPage::GetOptionsDialog()
{
    return qobject_cast<SessionOptionsDialogBase*>(GetDialog());
}

void SessionConnectPage::OnSelchangeProtocol(int)
{
    // The single combo counts as the transfer side only when the file client is the sole one
    // available; otherwise it is the terminal side.
    OnProtocolSelected(!(IsFileClientAvailable() && !IsTerminalClientAvailable()));
}

void SessionConnectPage::OnSelchangeTermProtocol(int) { OnProtocolSelected(true); }
void SessionConnectPage::OnSelchangeTransferProtocol(int) { OnProtocolSelected(false); }

// Handles a new choice on either side: refuses an unregistered protocol, otherwise stores the
// name, tells the dialog and remembers the row. last still holds the previous row until the dialog
// has been told, as the call needs both the old and the new registry index.
void SessionConnectPage::OnProtocolSelected(bool terminal)
{
    QComboBox* list = terminal ? terminalList_ : transferList_;
    QComboBox* other = terminal ? transferList_ : terminalList_;
    if (!list)
        return;
    int& last = terminal ? lastTerminal_ : lastTransfer_;
    int current = list->currentIndex();
    // Also ends the nested call made when a refused choice is set back to last.
    if (current == last || current < 0)
        return;
    int index = ItemIndex(list, current);
    if (index == -1) {
        ShowNoParent(kMessageProtocolUnsupported, SelectedProtocol(list).GetString());
        list->setCurrentIndex(last);
        return;
    }
    VString name = GetProtocolModuleRegistry().At(unsigned(index)).protocolName;
    if (terminal)
        session_->SetTerminalProtocolName(name.GetString());
    else
        session_->SetTransferProtocolName(name.GetString());
    SessionOptionsDialogBase* dialog = GetOptionsDialog();
    // Rows are turned into registry indexes before they reach the dialog; without a second list it
    // gets -1.
    int otherLast = terminal ? lastTransfer_ : lastTerminal_;
    if (dialog)
        dialog->OnProtocolChanged(ItemIndex(list, last), index, other ? ItemIndex(other, otherLast) : -1);
    bool shown = name != "None";
    if (dialog) {
        if (terminal)
            dialog->ShowTerminalPages(shown);
        else
            dialog->ShowFileTransferPage(shown);
    }
    // Stored before ForceTransferNone, whose signal re-enters this method for the transfer list
    // and reads lastTerminal_ as the other side.
    last = current;
    // Leaving a local terminal for another protocol enables the transfer list again, but its
    // selection stays where it was until the user changes it.
    if (terminal && terminalList_ && transferList_) {
        // A local terminal has no transfer side.
        if (IsHostlessProtocol(name.GetString()))
            ForceTransferNone();
        else if (!connectionLocked_)
            transferList_->setEnabled(true);
    }
}

bool SessionConnectPage::UpdateData()
{
    return Commit();
}

// The first list that fails gets the message and the focus. An unregistered item fails, and so
// does a list without a current item, as both give -1. After that at least one side must be
// something other than None.
bool SessionConnectPage::CheckProtocols()
{
    for (QComboBox* list : {terminalList_, transferList_}) {
        if (!list || ItemIndex(list, list->currentIndex()) != -1)
            continue;
        ShowNoParent(kMessageProtocolUnsupported, ProtocolDisplayName(SelectedProtocol(list).GetString()).GetString());
        list->setFocus();
        return false;
    }
    // One client alone checks against the side it does not show, as stored.
    VString terminalName = terminalList_ ? SelectedProtocol(terminalList_) : session_->GetTerminalProtocolName();
    VString transferName = transferList_ ? SelectedProtocol(transferList_) : session_->GetTransferProtocolName();
    auto isNone = [](const VString& name) { return name.IsEmpty() || name == "None"; };
    if (isNone(terminalName) && isNone(transferName)) {
        ShowNoParent(kMessageBothNone);
        (terminalList_ ? terminalList_ : transferList_)->setFocus();
        return false;
    }
    return true;
}

// Both checks come before the first write, so a refusal leaves the name, command and description
// in the session as they were. Protocol names may have been stored already, by the change
// handlers.
bool SessionConnectPage::Commit()
{
    VString name;
    VStringFromQString(name, name_->text());
    if (IsNameEditable()) {
        // Trimmed before the check, so the name that is checked is the one stored: " web " becomes
        // "web".
        name.TrimLeft();
        name.TrimRight();
        VString path = session_->GetSessionPath();
        // A new session is checked against the folder that will hold it.
        VString where = newSession_ ? GetParentFolder(path) : path;
        VProfileStore store(nullptr);
        VProfileKey* root = store.GetRootKey();
        // Without a root key the name cannot be checked, so this counts as a refusal.
        if (!root ||
            !ValidateSessionName(*root, where.GetString(), session_->GetSessionName().GetString(), name.GetString(),
                                 newSession_, this)) {
            name_->setFocus();
            name_->selectAll();
            return false;
        }
    }
    // The lists are checked whenever the user could change them.
    if (!connectionLocked_ && !CheckProtocols())
        return false;
    if (IsNameEditable())
        session_->SetSessionName(name.GetString());
    // Written even if no choice was made, so the session ends up with the canonical spelling of
    // the names shown.
    if (terminalList_)
        session_->SetTerminalProtocolName(SelectedProtocol(terminalList_).GetString());
    if (transferList_)
        session_->SetTransferProtocolName(SelectedProtocol(transferList_).GetString());
    // The command is stored only if the passphrase is available and there is an active connect
    // config. When SetPreConnectCommand returns false, shownPreConnect_ keeps the old text, so the
    // next Commit still sees a difference and tries again.
    if (!IsConfigPassphraseUnavailable() && session_->HasActiveProtocol())
        if (IConnectConfig* config = session_->GetActiveConnectConfig()) {
            VString command;
            VStringFromQString(command, preConnect_->text());
            // An unchanged command keeps its stored form.
            if (command != shownPreConnect_ && config->SetPreConnectCommand(0, command.GetString()))
                shownPreConnect_ = command;
        }
    VString text;
    VStringFromQString(text, description_->toPlainText());
    session_->SetDescriptionText(text.GetString());
    return true;
}
