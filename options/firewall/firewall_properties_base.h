// The logic of the firewall properties window: which of the two parameter
// fields show the credentials or the generic proxy's prompt and command,
// the stored password's placeholder, the checks and the write. The toolkit
// half implements the control hooks.
#pragma once

#include "config/model/firewall_config.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class VProfileKey;

// Stands in the password field for a stored password, which never goes
// into a field.
extern const char kStoredPasswordPlaceholder[];

class FirewallPropertiesDialogBase : public VDialog {
    Q_OBJECT
public:
    // Holds a reference on the entry until it goes. `root` is the store the
    // name is checked against; the dialog writes only into the entry.
    FirewallPropertiesDialogBase(FirewallConfig* config, bool isNew, VProfileKey& root, QWidget* parent);
    ~FirewallPropertiesDialogBase() override;

    // Once the toolkit half has built its controls: fills them from the
    // entry, with the type's labels and enabled states.
    void InitControls();
    // The type item of that code became current.
    void ChangeType(int code);
    // The user typed in the second parameter field.
    void PasswordEdited();
    // Focus entered (true) or left the second parameter field.
    void PasswordFocus(bool entering);
    // The name and port checks, then the write; false keeps the dialog open
    // with nothing written.
    bool CheckAndWrite();

    FirewallConfig* GetFirewall() const { return config_; }
    bool IsNew() const { return isNew_; }
    int CurrentTypeCode() const { return previousType_; }
    bool PasswordUnchanged() const { return passwordUnchanged_; }

protected:
    virtual VString GetNameText() = 0;
    virtual void SetNameText(const VString& text) = 0;
    virtual VString GetAddressText() = 0;
    virtual void SetAddressText(const VString& text) = 0;
    virtual void SetPortText(const VString& text) = 0;
    virtual VString GetFirstText() = 0;
    virtual void SetFirstText(const VString& text) = 0;
    // Secure: it may hold a typed password.
    virtual VString GetSecondText() = 0;
    virtual void SetSecondText(const VString& text) = 0;
    virtual void AddTypeItem(const VString& text, int code) = 0;
    virtual void SelectTypeItem(int index) = 0;
    // Generic proxy: prompt and command labels, everything enabled, the
    // second field in clear. Otherwise the credential labels and the
    // second field masked.
    virtual void ShowTypeControls(bool generic, bool firstEnabled, bool secondEnabled) = 0;
    virtual void FocusName() = 0;
    // 1 to 65535, else its message and the field focused; the port read.
    virtual bool CheckPort(uint16_t& port) = 0;

private:
    void UpdateTypeControls(int code);

    VUnknownPointer<FirewallConfig> config_;
    bool isNew_;
    VProfileKey& root_;
    VString hiddenFirst_;
    VString hiddenSecond_;   // secure
    int previousType_ = -1;
    bool passwordUnchanged_ = false;
};
