// The session options dialog: the tree of a session's pages, arranged by
// the clients installed and the session's protocols, with the protocol
// modules' own pages below "Connection". It edits the session in place and
// saves nothing; the caller keeps or reverts the edit.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "protocols/modules/protocol_pages.h"
#include "widgets/property_tree/property_tree_dialog.h"

class GlobalConfig;
class SessionConfig;
class SessionConnectPage;
class SessionFileTransferAdvancedPage;
class SessionFileTransferPage;
class SessionFtpSftpPage;
class SessionLogonScriptsPage;
class SessionPlaceholderPage;
class SessionTerminalPage;

enum SessionOptionsMode {
    kEditSession = 0,
    kConnectedSession = 1,
    kReadOnlySession = 2,
    kDefaultSession = 3,
    kMultipleSessions = 4,
};

// "Session Options - <name> <suffix>", or the several-sessions title.
VString FormatSessionOptionsTitle(SessionConfig& session, int mode);

// The one map of the process, so that the dialog reopens as it was left.
VPropertyPageStateMap& SessionOptionsPageStates();

class SessionOptionsDialogBase : public VPropertyTreeDialog {
    Q_OBJECT
public:
    SessionOptionsDialogBase(GlobalConfig* global, SessionConfig* session, int mode, bool newSession,
                             bool nameFixed, int32_t maxColumns, bool modesChangeable, int32_t blinkInterval,
                             bool printing, bool* keywordListsChanged, QWidget* parent);
    ~SessionOptionsDialogBase() override;

    // After the Connection page stored a new protocol; registry indexes.
    void OnProtocolChanged(int oldIndex, int newIndex, int otherIndex);
    void ShowTerminalPages(bool show);
    void ShowFileTransferPage(bool show);

    SessionConnectPage* ConnectPage() const { return connect_; }
    SessionFtpSftpPage* FtpSftpPage() const { return ftpSftp_; }

protected:
    virtual void RequestReadOnlyWarning() = 0;
    void InitProtocolPages();
    GlobalConfig* Global() const { return global_; }

private:
    void InsertProtocolPages(int index);
    void RemoveProtocolPages(int index);
    IProtocolPages* Slot(int index) const;

    GlobalConfig* global_;
    VUnknownPointer<SessionConfig> session_;
    int mode_;
    int ssh2Index_ = -1;
    int sftpIndex_ = -1;
    int scpIndex_ = -1;
    std::vector<VUnknownPointer<IProtocolPages>> protocolPages_;

    SessionConnectPage* connect_;
    SessionLogonScriptsPage* logonActions_;
    // The terminal client's pages, with "Terminal" first.
    std::vector<VPropertyTreePage*> terminalPages_;
    SessionFileTransferAdvancedPage* advanced_;
    SessionFileTransferPage* fileTransfer_;
    SessionFtpSftpPage* ftpSftp_;
};

class SessionOptionsDialog : public SessionOptionsDialogBase {
    Q_OBJECT
public:
    SessionOptionsDialog(GlobalConfig* global, SessionConfig* session, int mode, bool newSession, bool nameFixed,
                         int32_t maxColumns, bool modesChangeable, int32_t blinkInterval, bool printing,
                         bool* keywordListsChanged, QWidget* parent);

protected:
    void RequestReadOnlyWarning() override { readOnlyWarning_ = true; }
    void showEvent(QShowEvent* event) override;

private:
    void ShowReadOnlyWarning();

    bool readOnlyWarning_ = false;
};

// 1 for OK, 2 for Cancel or the close button.
int RunSessionOptionsDialog(GlobalConfig* global, SessionConfig* session, uint32_t mode, bool newSession,
                            bool nameFixed, int32_t maxColumns, bool modesChangeable, int32_t blinkInterval,
                            bool printing, bool* keywordListsChanged, QWidget* parent);
