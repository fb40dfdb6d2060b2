/*
 * Builds the session options tree and keeps its protocol pages in step with the chosen protocols.
 * The base constructor creates the fixed pages and adds those whose client program is available.
 * InitProtocolPages, called from the derived constructor, then finds the session's terminal and
 * transfer protocols in the registry and inserts their pages, and OnProtocolChanged swaps them
 * afterwards. Protocol pages are held by registry index, created on first use and kept when
 * removed from the tree. RunSessionOptionsDialog runs the whole modally and reduces the result to
 * 1 or 2.
 */
#include "options/session_options/session_options_dialog.h"

#include <QShowEvent>
#include <QTimer>

#include <cstring>
#include <string>

#include "config/model/global_config.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "config/model/sibling_programs.h"
#include "config/profile_values.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/application_name.h"
#include "options/dialogs/dialog_runners.h"
#include "options/dialogs/optional_message_box.h"
#include "options/helpers/hostless_protocols.h"
#include "options/session_options/connect_page.h"
#include "options/session_options/emacs_page.h"
#include "options/session_options/emulation_advanced_page.h"
#include "options/session_options/emulation_modes_page.h"
#include "options/session_options/emulation_page.h"
#include "options/session_options/file_transfer_pages.h"
#include "options/session_options/ftp_sftp_page.h"
#include "options/session_options/log_file_page.h"
#include "options/session_options/mapped_keys_page.h"
#include "options/session_options/printing_page.h"
#include "options/session_options/session_ansi_color_page.h"
#include "options/session_options/session_appearance_page.h"
#include "options/session_options/logon_actions_page.h"
#include "options/session_options/modem_transfer_page.h"
#include "options/session_options/placeholder_pages.h"
#include "options/session_options/session_window_page.h"
#include "options/session_options/terminal_page.h"

namespace {

const uint32_t kTextReadOnlySuffix = 0x613800D9u;
const uint32_t kTextMultipleTitle = 0x613800DAu;
const uint32_t kTextTitle = 0x613800DBu;
const uint32_t kTextOk = 0x613800DCu;
const uint32_t kMessageReadOnly = 0x61380007u;
const uint32_t kTextDoNotDisplay = 0x61380008u;
const int kTerminalProductId = 3;
const char kReadOnlyWarningFlag[] = "Suppress Read Only Session Options Warning";

// The terminal client's pages below "Terminal", by their parent's position
// in this table (-1: "Terminal" itself).
struct TerminalPageRow {
    const char* title;
    int parent;
};
// Order matters, because the parent numbers are positions in this table: 0 is the Emulation row
// and 5 the Appearance row. A row inserted before one of these means renumbering the rows that
// point to it.
const TerminalPageRow kTerminalPages[] = {
    {"Emulation:Emulation", -1},
    {"Modes:Emulation Modes", 0},
    {"Emacs:Emacs Compatibility", 0},
    {"Mapped Keys:Mapped Keys", 0},
    {"Advanced:Advanced Emulation", 0},
    {"Appearance:Window and Text Appearance", -1},
    {"ANSI Color:ANSI Color", 5},
    {"Window:Session Window", 5},
    {"Log File:Log File", -1},
    {"Printing:Session Printing", -1},
    {"X/Y/Zmodem:Xmodem/Ymodem/Zmodem", -1},
};

// What the terminal pages are given besides the session.
struct TerminalPageLimits {
    GlobalConfig* global;
    bool modesChangeable;
    int32_t maxColumns;
    int32_t maxScrollback;
    bool printing;
    int32_t blinkInterval;
    bool* keywordListsChanged;
};

// The terminal pages built so far; the others keep their places.
VPropertyTreePage* MakeTerminalPage(const char* title, SessionConfig* session, const TerminalPageLimits& limits)
{
    if (strcmp(title, "Log File:Log File") == 0)
        return new SessionLogFilePage(session);
    if (strcmp(title, "X/Y/Zmodem:Xmodem/Ymodem/Zmodem") == 0)
        return new SessionXModemZModemPage(session);
    if (strcmp(title, "Window:Session Window") == 0)
        return new SessionWindowPage(session, limits.global);
    if (strcmp(title, "Emulation:Emulation") == 0)
        return new SessionEmulationPage(session, limits.maxColumns, limits.maxScrollback);
    if (strcmp(title, "Emacs:Emacs Compatibility") == 0)
        return new SessionEmacsPage(session);
    if (strcmp(title, "Mapped Keys:Mapped Keys") == 0)
        return new SessionMappedKeysPage(session);
    if (strcmp(title, "Advanced:Advanced Emulation") == 0)
        return new SessionEmulationAdvancedPage(session);
    if (strcmp(title, "Modes:Emulation Modes") == 0)
        return new SessionEmulationModesPage(session, limits.modesChangeable);
    if (strcmp(title, "Printing:Session Printing") == 0)
        return new SessionPrintingPage(session, limits.printing);
    if (strcmp(title, "ANSI Color:ANSI Color") == 0)
        return new SessionAnsiColorPage(session, limits.global);
    if (strcmp(title, "Appearance:Window and Text Appearance") == 0)
        return new SessionAppearancePage(session, limits.global, limits.blinkInterval, limits.keywordListsChanged);
    // Each row has to yield a page, since the constructor finds pages by their table position. A
    // title that matches none of the strings above exactly gets a placeholder.
    return new SessionPlaceholderPage(title);
}

// Message text can end in line breaks, which do not belong in a window title: "Title\r\n" comes
// back as "Title".
std::string LineOf(VReportMessageParams& message)
{
    std::string text = message.GetText();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace

VString FormatSessionOptionsTitle(SessionConfig& session, int mode)
{
    // Several sessions share one fixed title, so neither the session's name nor the read-only
    // suffix plays a part.
    if (mode == kMultipleSessions)
        return GetMessageText(kTextMultipleTitle).c_str();
    std::string suffix = mode == kReadOnlySession ? GetMessageText(kTextReadOnlySuffix) : std::string();
    // A connection made on "Default" for itself alone (the command line,
    // Quick Connect) is named by its host: what is edited is not "Default".
    VString name = session.GetSessionName();
    IConnectConfig* connect = session.IsQuickConnect() && session.IsDefaultSession() ? session.GetActiveConnectConfig()
                                                                                     : nullptr;
    // Without an active connection configuration, or with an empty host name in it, the session
    // name stays in the title.
    if (connect && !connect->GetHostName().IsEmpty())
        name = connect->GetHostName();
    VReportMessageParams title(kTextTitle);
    title.AddArgument(name.GetString());
    title.AddArgument(suffix.c_str());
    // The blank before an empty suffix stays.
    return LineOf(title).c_str();
}

// One map serves all dialogs of the process, so page states outlive the dialog that left them. It
// is allocated once and not deleted, which keeps the reference valid even during static
// destruction.
VPropertyPageStateMap& SessionOptionsPageStates()
{
    static VPropertyPageStateMap* states = new VPropertyPageStateMap();
    return *states;
}

SessionOptionsDialogBase::SessionOptionsDialogBase(GlobalConfig* global, SessionConfig* session, int mode,
                                                   bool newSession, bool nameFixed, int32_t maxColumns,
                                                   bool modesChangeable, int32_t blinkInterval, bool printing,
                                                   bool* keywordListsChanged, QWidget* parent)
    : VPropertyTreeDialog(FormatSessionOptionsTitle(*session, mode).GetString(), &SessionOptionsPageStates(),
                          parent),
      global_(global),
      mode_(mode)
{
    setObjectName("SessionOptionsDialog");
    // One empty slot per registered protocol module, so that an index into the registry is also
    // the index of its slot.
    protocolPages_.resize(GetProtocolModuleRegistry().Count());
    bool locked = IsConnectionInfoLockedMode(mode);
    connect_ = new SessionConnectPage(session, locked, newSession, nameFixed);
    logonActions_ = new SessionLogonScriptsPage(session);
    terminalPages_.push_back(new SessionTerminalPage(session));
    // Without a global configuration the scrollback limit comes from TerminalGlobals().
    TerminalPageLimits limits{global, modesChangeable, maxColumns,
                              global ? global->GetNumber("Max Scrollback Buffer Size") : TerminalGlobals().maxScrollback,
                              printing, blinkInterval, keywordListsChanged};
    for (const TerminalPageRow& row : kTerminalPages)
        terminalPages_.push_back(MakeTerminalPage(row.title, session, limits));
    advanced_ = new SessionFileTransferAdvancedPage(session);
    fileTransfer_ = new SessionFileTransferPage(global, session, locked);
    ftpSftp_ = new SessionFtpSftpPage(session, locked);
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);

    AddPage(connect_);
    connect_->AddSubPage(logonActions_);
    // Pages are created whether or not their client is available; only adding them to the tree
    // depends on it. Code that uses the page pointers later therefore needs no null checks.
    if (IsTerminalClientAvailable()) {
        AddPage(terminalPages_[0]);
        // Page 0 is "Terminal" itself, so table row i is page i + 1 and parent p is page p + 1.
        // ANSI Color is row 6 with parent 5: page 7 goes below page 6, Appearance. A parent of -1
        // gives page 0.
        for (size_t i = 0; i < sizeof kTerminalPages / sizeof kTerminalPages[0]; ++i)
            terminalPages_[size_t(kTerminalPages[i].parent + 1)]->AddSubPage(terminalPages_[i + 1]);
    }
    if (IsFileClientAvailable()) {
        AddPage(fileTransfer_);
        fileTransfer_->AddSubPage(ftpSftp_);
        fileTransfer_->AddSubPage(advanced_);
    }
}

SessionOptionsDialogBase::~SessionOptionsDialogBase()
{
    // The protocol modules release their pages first, while the dialog's fixed pages still exist;
    // connect_ was handed to them when they were created.
    for (VUnknownPointer<IProtocolPages>& pages : protocolPages_)
        if (pages)
            pages->ReleasePages(this);
    protocolPages_.clear();
    // In reverse order of construction; those in the tree go from its stack.
    delete ftpSftp_;
    delete fileTransfer_;
    delete advanced_;
    for (auto it = terminalPages_.rbegin(); it != terminalPages_.rend(); ++it)
        delete *it;
    delete logonActions_;
    delete connect_;
}

// Null stands for an index out of range, -1 included, as well as for a protocol whose pages have
// not been created yet.
IProtocolPages* SessionOptionsDialogBase::Slot(int index) const
{
    return index >= 0 && size_t(index) < protocolPages_.size() ? protocolPages_[size_t(index)].Get() : nullptr;
}

void SessionOptionsDialogBase::InitProtocolPages()
{
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    VString terminalName = session_->GetTerminalProtocolName();
    VString transferName = session_->GetTransferProtocolName();
    int terminal = -1, transfer = -1;
    for (unsigned i = 0; i < registry.Count() && i < protocolPages_.size(); ++i) {
        const ProtocolModuleEntry& entry = registry.At(i);
        // The search does not stop at a match, so the last entry with the name counts. A name that
        // is not registered leaves the index at -1.
        if (entry.protocolName.CompareNoCase(terminalName) == 0)
            terminal = int(i);
        if (entry.protocolName.CompareNoCase(transferName) == 0)
            transfer = int(i);
        if (IsTerminalClientAvailable() && entry.productId == kTerminalProductId &&
            entry.protocolName.CompareNoCase("SSH2") == 0)
            ssh2Index_ = int(i);
        if (IsFileClientAvailable() && entry.productId == GetTransferProductId()) {
            if (entry.protocolName.CompareNoCase("SFTP") == 0)
                sftpIndex_ = int(i);
            if (entry.protocolName.CompareNoCase("SCP") == 0)
                scpIndex_ = int(i);
        }
    }
    // A protocol that is not registered is treated like "None": its pages are hidden.
    ShowTerminalPages(terminal >= 0 && registry.At(unsigned(terminal)).protocolName != "None");
    ShowFileTransferPage(transfer >= 0 && registry.At(unsigned(transfer)).protocolName != "None");
    // When one protocol is unknown, only the other's pages go in. When both are, `transfer` is -1
    // and InsertProtocolPages ignores it.
    if (terminal < 0) {
        InsertProtocolPages(transfer);
    } else if (transfer < 0) {
        InsertProtocolPages(terminal);
    } else {
        InsertProtocolPages(terminal);
        // The SSH2 pages already cover SFTP and SCP.
        if (!(terminal == ssh2Index_ && (transfer == sftpIndex_ || transfer == scpIndex_)))
            InsertProtocolPages(transfer);
    }
    // A read-only session can be looked at but not accepted. The warning is only requested here,
    // because the dialog is not on screen during construction; showEvent picks it up.
    if (mode_ == kReadOnlySession) {
        DisableOk();
        if (!global_ || !global_->GetFlag(kReadOnlyWarningFlag))
            RequestReadOnlyWarning();
    }
}

void SessionOptionsDialogBase::InsertProtocolPages(int index)
{
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    // The slots were counted in the constructor, so the index is checked against their number as
    // well as the registry's present one.
    if (index < 0 || size_t(index) >= protocolPages_.size() || unsigned(index) >= registry.Count())
        return;
    const ProtocolModuleEntry& entry = registry.At(unsigned(index));
    if (!entry.createProtocolPages)
        return;
    // A reference, so that pages created below stay in the slot. They are created once and reused
    // when the protocol is chosen again; if creation gives null, the slot stays empty and the next
    // insertion tries again.
    VUnknownPointer<IProtocolPages>& slot = protocolPages_[size_t(index)];
    if (!slot)
        slot = VUnknownPointer<IProtocolPages>(entry.createProtocolPages(this, mode_, session_.Get(), connect_));
    if (slot)
        slot->InsertPages(this, session_.Get());
}

// Takes the pages out of the tree only. The object stays in its slot for a later insertion and is
// released in the destructor.
void SessionOptionsDialogBase::RemoveProtocolPages(int index)
{
    if (IProtocolPages* pages = Slot(index))
        pages->RemovePages(this);
}

// `newIndex` may be the terminal or the transfer protocol; `otherIndex` is the one that stays,
// negative when there is none. The branches keep the rule of InitProtocolPages that SFTP and SCP
// get no pages of their own beside SSH2.
void SessionOptionsDialogBase::OnProtocolChanged(int oldIndex, int newIndex, int otherIndex)
{
    if (oldIndex != -1)
        RemoveProtocolPages(oldIndex);
    if (otherIndex < 0) {
        InsertProtocolPages(newIndex);
    } else if (newIndex == ssh2Index_) {
        InsertProtocolPages(newIndex);
        if (otherIndex == sftpIndex_ || otherIndex == scpIndex_)
            RemoveProtocolPages(otherIndex);
    } else if (newIndex != sftpIndex_ && newIndex != scpIndex_) {
        // The other protocol's pages are inserted too, because they may have been left out until
        // now. When the terminal protocol leaves SSH2 while the transfer protocol is SFTP, the
        // SFTP pages were covered by SSH2 and have to appear now.
        InsertProtocolPages(newIndex);
        const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
        bool local = newIndex >= 0 && unsigned(newIndex) < registry.Count() &&
                     IsHostlessProtocol(registry.At(unsigned(newIndex)).protocolName.GetString());
        // A local terminal protocol has no transfer protocol.
        if (!local)
            InsertProtocolPages(otherIndex);
        else
            RemoveProtocolPages(otherIndex);
    } else if (otherIndex != ssh2Index_) {
        // Here the new protocol is SFTP or SCP. Beside SSH2 nothing is inserted, since its pages
        // are already there.
        InsertProtocolPages(newIndex);
    }
    // Runs after each change, whichever branch was taken. The FTP/SFTP page is updated only when
    // the file client is available, as it is not in the tree otherwise.
    logonActions_->InsertShellCommandPanel();
    if (IsFileClientAvailable())
        ftpSftp_->UpdateProtocolControls();
}

void SessionOptionsDialogBase::ShowTerminalPages(bool show)
{
    // Logon Actions sits below the connection page but is shown and hidden together with
    // "Terminal". The remaining terminal pages hang below page 0 and are not handled one by one.
    // The casts give the braced list the single element type the loop needs.
    for (VPropertyTreePage* page : {static_cast<VPropertyTreePage*>(logonActions_),
                                    static_cast<VPropertyTreePage*>(terminalPages_[0])})
        show ? UnhidePage(page) : HidePage(page);
}

void SessionOptionsDialogBase::ShowFileTransferPage(bool show)
{
    show ? UnhidePage(fileTransfer_) : HidePage(fileTransfer_);
}

SessionOptionsDialog::SessionOptionsDialog(GlobalConfig* global, SessionConfig* session, int mode, bool newSession,
                                           bool nameFixed, int32_t maxColumns, bool modesChangeable,
                                           int32_t blinkInterval, bool printing, bool* keywordListsChanged,
                                           QWidget* parent)
    : SessionOptionsDialogBase(global, session, mode, newSession, nameFixed, maxColumns, modesChangeable,
                               blinkInterval, printing, keywordListsChanged, parent)
{
    // Has to follow the base constructor, which creates the pages and sizes the slots used here.
    InitProtocolPages();
}

void SessionOptionsDialog::showEvent(QShowEvent* event)
{
    SessionOptionsDialogBase::showEvent(event);
    if (readOnlyWarning_) {
        // Cleared before the box is scheduled, so that showing the dialog again does not repeat
        // the warning. The timer has the dialog as its context and does not fire once the dialog
        // is destroyed.
        readOnlyWarning_ = false;
        // Over the dialog once it is up.
        QTimer::singleShot(0, this, &SessionOptionsDialog::ShowReadOnlyWarning);
    }
}

void SessionOptionsDialog::ShowReadOnlyWarning()
{
    // The box starts with the stored choice and writes the user's answer back to the same flag
    // that InitProtocolPages tests. Without a global configuration it starts unticked and the
    // answer is not kept.
    VProfile<bool> suppress(Global() && Global()->GetFlag(kReadOnlyWarningFlag));
    RunOptionalMessageBox(this, QString::fromStdString(GetMessageText(kMessageReadOnly)),
                          QString::fromStdString(GetMessageText(kTextDoNotDisplay)), &suppress,
                          QString::fromStdString(GetMessageText(kTextOk)), false, kOptionalIconInformation, -1);
    if (Global())
        Global()->SetFlag(kReadOnlyWarningFlag, suppress.GetValue());
}

int RunSessionOptionsDialog(GlobalConfig* global, SessionConfig* session, uint32_t mode, bool newSession,
                            bool nameFixed, int32_t maxColumns, bool modesChangeable, int32_t blinkInterval,
                            bool printing, bool* keywordListsChanged, QWidget* parent)
{
    // Tested before the dialog is built, because its constructor dereferences the session. The
    // result is the same 2 that a dialog closed without OK gives.
    if (!session)
        return 2;
    SessionOptionsDialog dialog(global, session, int(mode), newSession, nameFixed, maxColumns, modesChangeable,
                                blinkInterval, printing, keywordListsChanged, parent);
    // Results other than 1 all become 2, so callers have just two values to handle.
    return dialog.DoModal() == 1 ? 1 : 2;
}
