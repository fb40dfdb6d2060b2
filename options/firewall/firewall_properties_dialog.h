// The firewall properties window over its logic: name, type, proxy host
// and port, and the two parameter fields.
#pragma once

#include "options/firewall/firewall_properties_base.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class FirewallPropertiesDialog : public FirewallPropertiesDialogBase {
    Q_OBJECT
public:
    FirewallPropertiesDialog(FirewallConfig* config, bool isNew, VProfileKey& root, QWidget* parent);
    // The password field is emptied with its undo history.
    ~FirewallPropertiesDialog() override;

public slots:
    void OnFirewallTypeChanged(int index);
    void OnOK() override;
    void OnChangePassword() { PasswordEdited(); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

    VString GetNameText() override;
    void SetNameText(const VString& text) override;
    VString GetAddressText() override;
    void SetAddressText(const VString& text) override;
    void SetPortText(const VString& text) override;
    VString GetFirstText() override;
    void SetFirstText(const VString& text) override;
    VString GetSecondText() override;
    void SetSecondText(const VString& text) override;
    void AddTypeItem(const VString& text, int code) override;
    void SelectTypeItem(int index) override;
    void ShowTypeControls(bool generic, bool firstEnabled, bool secondEnabled) override;
    void FocusName() override;
    bool CheckPort(uint16_t& port) override;

private:
    QLineEdit* m_name;
    QComboBox* m_type;
    QLineEdit* m_address;
    QLineEdit* m_port;
    QLabel* m_firstLabel;
    QLineEdit* m_first;
    QLabel* m_secondLabel;
    QLineEdit* m_second;
    QDialogButtonBox* m_buttons;
};
