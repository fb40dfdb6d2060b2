// The Logon Actions page: the automatic logon pairs, the initial carriage
// return, the logon script file and the protocol's own logon panel.
#pragma once

#include "options/session_options/logon_actions_page_base.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

class SessionLogonScriptsPage : public SessionLogonScriptsPageBase {
    Q_OBJECT
public:
    explicit SessionLogonScriptsPage(SessionConfig* session);
    ~SessionLogonScriptsPage() override;

    // The send text a row keeps (secure); empty for no row.
    VString RowSendText(int row) const;

protected:
    ExpectSendPairs ReadExpectSendItems() const override;
    LogonControlValues ReadControlValues() const override;
    void PlaceShellCommandPanel(VPluginDialog* panel) override;

private slots:
    void UpdateExpectSendControls();
    void OnMoveUp();
    void OnMoveDown();
    void OnExpectSendAdd();
    void OnExpectSendEdit();
    void OnExpectSendDelete();
    void OnUseScriptFile();
    void OnScriptFileBrowse();

private:
    void BuildForm();
    void InsertExpectSendItem(const ExpectSendPair& pair, int at = -1);
    void SetRow(QTreeWidgetItem* item, const ExpectSendPair& pair);
    ExpectSendPair PairOf(QTreeWidgetItem* item) const;
    int SelectedRow() const;
    void MoveSelectedItem(int step);

    QVBoxLayout* column_;
    QCheckBox* useLoginScript_;
    QCheckBox* sendCr_;
    QTreeWidget* list_;
    QToolButton* up_;
    QToolButton* down_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QCheckBox* useScriptFile_;
    QLineEdit* scriptFilename_;
    QToolButton* browse_;
    QLineEdit* scriptArguments_;
    // The last control of the page's own tab chain.
    QWidget* ownLastFocus_ = nullptr;
};
