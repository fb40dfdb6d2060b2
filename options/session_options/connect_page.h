// The first page of the session options: the session's name, its
// protocols, the command run before connecting and the description. A
// protocol chosen here is written at once and reshapes the dialog's tree.
#pragma once

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class SessionConfig;
class SessionOptionsDialogBase;

class SessionConnectPage : public VPropertyTreePage {
    Q_OBJECT
public:
    SessionConnectPage(SessionConfig* session, bool connectionLocked, bool newSession, bool nameFixed);
    ~SessionConnectPage() override;

    bool OnSetActive() override;
    bool UpdateData() override;

    // The lists that exist in this program: the single list serves as the
    // terminal list or the transfer list; null when the side has none.
    QComboBox* TerminalList() const { return terminalList_; }
    QComboBox* TransferList() const { return transferList_; }

private slots:
    void OnSelchangeProtocol(int);
    void OnSelchangeTermProtocol(int);
    void OnSelchangeTransferProtocol(int);

private:
    void BuildForm();
    void FillProtocolLists();
    // The list index of the selection, -1 for none.
    int FillProtocolList(QComboBox* list, int productId, const VString& current);
    void UpdateControlStates();
    void OnProtocolSelected(bool terminal);
    bool Commit();
    // False after its message, with the focus on the list.
    bool CheckProtocols();
    bool IsNameEditable() const { return !connectionLocked_ && !nameFixed_; }
    void ForceTransferNone();
    // The registry index an item carries; -1 without a list or an item.
    static int ItemIndex(QComboBox* list, int listIndex);
    static VString SelectedProtocol(QComboBox* list);
    SessionOptionsDialogBase* GetOptionsDialog();

    VUnknownPointer<SessionConfig> session_;
    bool connectionLocked_;
    bool newSession_;
    bool nameFixed_;
    int lastTerminal_ = -1;
    int lastTransfer_ = -1;
    VString shownPreConnect_;   // plain text (secure)

    QLabel* nameLabel_;
    QLineEdit* name_;
    QLabel* protocolLabel_;
    QComboBox* protocol_;
    QGroupBox* protocolGroup_;
    QLabel* terminalLabel_;
    QComboBox* terminal_;
    QLabel* transferLabel_;
    QComboBox* transfer_;
    QLabel* preConnectLabel_;
    QLineEdit* preConnect_;
    QPlainTextEdit* description_;
    QComboBox* terminalList_ = nullptr;
    QComboBox* transferList_ = nullptr;
    QLabel* terminalListLabel_ = nullptr;
    QLabel* transferListLabel_ = nullptr;
};
