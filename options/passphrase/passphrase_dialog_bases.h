// The rules of the configuration passphrase dialogs, apart from their
// windows: what OK accepts and which field a refusal sends the user back
// to. Every passphrase here is a secure string.
#pragma once

#include <cstdint>

#include "config/crypto/encrypted_string.h"
#include "foundation/text/vunicode_string.h"
#include "widgets/dialogs/vdialog.h"

// The banner pictures of the product (6 the file client, 9 the BLRD build,
// anything else the terminal client).
struct PassphraseBanners {
    const char* single;
    const char* left;
    const char* right;
};
PassphraseBanners GetPassphraseBanners(int productId);

// The program's name as the toolkit has it now, and the message's text
// with it for %1.
QByteArray PassphraseApplicationName();
QString PassphraseMessageText(uint32_t code);

class PassphraseDialogBase : public VDialog {
    Q_OBJECT
public:
    explicit PassphraseDialogBase(QWidget* parent);

protected:
    // Shows the refusal over the dialog.
    void Refuse(uint32_t code);
};

class CreatePassphraseDialogBase : public PassphraseDialogBase {
    Q_OBJECT
public:
    CreatePassphraseDialogBase(bool configurationExisted, QWidget* parent);

    // Empty when the user chose to go without a passphrase.
    const VUnicodeString& GetPassphrase() const { return m_passphrase; }
    bool ConfigurationExisted() const { return m_configurationExisted; }

    // 0 when the two typed texts may be taken, else the refusal's code;
    // "without" empties the passphrase.
    uint32_t Check(bool without, const VUnicodeString& passphrase, const VUnicodeString& confirmation);

public slots:
    void OnOK() override;

protected:
    // True when "With&out a configuration passphrase" is chosen.
    virtual bool GetPassphraseChoice() = 0;
    virtual void ReadFields(VUnicodeString& passphrase, VUnicodeString& confirmation) = 0;
    virtual void FocusPassphrase() = 0;

private:
    VUnicodeString m_passphrase;
    VUnicodeString m_confirmation;
    bool m_configurationExisted;
};

// The dialogs with one passphrase field and a choice beside it: the check
// of OK, once.
class OneFieldPassphraseDialogBase : public PassphraseDialogBase {
    Q_OBJECT
public:
    explicit OneFieldPassphraseDialogBase(QWidget* parent);

    const VUnicodeString& GetPassphrase() const { return m_passphrase; }
    // The choice as GetPassphraseChoice gives it; 0 when accepted, else the
    // refusal's code.
    virtual uint32_t Check(bool choice, const VUnicodeString& passphrase) = 0;

public slots:
    void OnOK() override;

protected:
    virtual bool GetPassphraseChoice() = 0;
    virtual void ReadField(VUnicodeString& passphrase) = 0;
    virtual void FocusPassphrase() = 0;
    // Whether the check value opens with the passphrase kept; empties it
    // when it is not to be used.
    uint32_t Keep(bool use, const VUnicodeString& passphrase, const char* checkValue);

private:
    VUnicodeString m_passphrase;
};

class EnterPassphraseDialogBase : public OneFieldPassphraseDialogBase {
    Q_OBJECT
public:
    // `checkValue` is the configuration's "Config Passphrase".
    EnterPassphraseDialogBase(const char* checkValue, QWidget* parent);

    bool ContinueWithout() const { return m_continueWithout; }

    // The choice: continue without a passphrase.
    uint32_t Check(bool continueWithout, const VUnicodeString& passphrase) override;
    // The OK rule: going on without, or something typed.
    static bool CanAccept(bool continueWithout, bool fieldEmpty) { return continueWithout || !fieldEmpty; }

private:
    VString m_checkValue;
    bool m_continueWithout = false;
};

class ChangeConfigPassphraseDialogBase : public PassphraseDialogBase {
    Q_OBJECT
public:
    enum Choice { kChange = 0, kRemove = 1, kReset = 2 };
    // Which part of the form a refusal sends the focus to.
    enum Field { kNoField, kOldField, kNewField };

    ChangeConfigPassphraseDialogBase(const char* checkValue, QWidget* parent);

    const VUnicodeString& GetOldPassphrase() const { return m_old; }
    const VUnicodeString& GetNewPassphrase() const { return m_new; }
    bool OldPassphraseGiven() const { return m_oldGiven; }

    // The fields of the chosen part (unused ones empty); 0 when accepted.
    uint32_t Check(int choice, const VUnicodeString& oldPassphrase, const VUnicodeString& newPassphrase,
                   const VUnicodeString& confirmation, Field& focus);

public slots:
    void OnOK() override;

protected:
    virtual int GetPassphraseChoice() = 0;
    virtual void ReadFields(int choice, VUnicodeString& oldPassphrase, VUnicodeString& newPassphrase,
                            VUnicodeString& confirmation) = 0;
    virtual void FocusField(int choice, Field field) = 0;

private:
    VString m_checkValue;
    VUnicodeString m_old;
    VUnicodeString m_new;
    VUnicodeString m_confirmation;
    bool m_oldGiven = false;
};

class ImportSettingsPassphraseDialogBase : public OneFieldPassphraseDialogBase {
    Q_OBJECT
public:
    // `importedCheck` is the imported file's "Config Passphrase".
    ImportSettingsPassphraseDialogBase(const char* importedCheck, QWidget* parent);

    bool PassphraseEntered() const { return m_entered; }

    // The choice: a passphrase is entered.
    uint32_t Check(bool entered, const VUnicodeString& passphrase) override;

private:
    VEncryptedString m_importedCheck;
    bool m_entered = false;
};
