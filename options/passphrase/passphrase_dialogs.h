// The windows of the configuration passphrase: create, the migration
// warning over it, enter, change or reset, and the import's question.
// Each form empties its passphrase fields, undo history included, when it
// goes away.
#pragma once

#include "options/passphrase/passphrase_dialog_bases.h"

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class CreatePassphraseDialog : public CreatePassphraseDialogBase {
    Q_OBJECT
public:
    CreatePassphraseDialog(bool configurationExisted, QWidget* parent);
    ~CreatePassphraseDialog() override;

public slots:
    void OnPassphraseChoiceClicked();

protected:
    bool GetPassphraseChoice() override;
    void ReadFields(VUnicodeString& passphrase, VUnicodeString& confirmation) override;
    void FocusPassphrase() override;
    void showEvent(QShowEvent* event) override;

private:
    QRadioButton* m_with;
    QRadioButton* m_without;
    QLabel* m_passphraseLabel;
    QLabel* m_confirmLabel;
    QLineEdit* m_passphrase;
    QLineEdit* m_confirm;
    QProgressBar* m_security;
    QProgressBar* m_convenience;
    QDialogButtonBox* m_buttons;
    bool m_warned = false;
};

// Shown over the create dialog when a configuration existed before.
class CreatePassphraseWarningDialog : public VDialog {
    Q_OBJECT
public:
    explicit CreatePassphraseWarningDialog(QWidget* parent);
};

class EnterPassphraseDialog : public EnterPassphraseDialogBase {
    Q_OBJECT
public:
    EnterPassphraseDialog(const char* checkValue, QWidget* parent);
    ~EnterPassphraseDialog() override;

    bool ChangeRequested() const { return m_changeRequested; }

public slots:
    void OnPassphraseChoiceClicked();
    void OnPassphraseChanged();
    void OnChangePassphrase();

protected:
    bool GetPassphraseChoice() override;
    void ReadField(VUnicodeString& passphrase) override;
    void FocusPassphrase() override;

private:
    QRadioButton* m_enter;
    QRadioButton* m_without;
    QLineEdit* m_passphrase;
    QDialogButtonBox* m_buttons;
    bool m_changeRequested = false;
};

class ChangeConfigPassphraseDialog : public ChangeConfigPassphraseDialogBase {
    Q_OBJECT
public:
    explicit ChangeConfigPassphraseDialog(const char* checkValue);
    ~ChangeConfigPassphraseDialog() override;

public slots:
    void OnPassphraseRadioClicked();

protected:
    int GetPassphraseChoice() override;
    void ReadFields(int choice, VUnicodeString& oldPassphrase, VUnicodeString& newPassphrase,
                    VUnicodeString& confirmation) override;
    void FocusField(int choice, Field field) override;

private:
    QRadioButton* m_radios[3];
    // Per part: its labels and fields, in form order.
    QLabel* m_changeLabels[3];
    QLineEdit* m_changeEdits[3];   // old, new, confirm
    QLabel* m_removeLabel;
    QLineEdit* m_removeOld;
    QLabel* m_resetLabels[2];
    QLineEdit* m_resetEdits[2];    // new, confirm
};

class ImportSettingsPassphraseDialog : public ImportSettingsPassphraseDialogBase {
    Q_OBJECT
public:
    ImportSettingsPassphraseDialog(const char* importedCheck, QWidget* parent);
    ~ImportSettingsPassphraseDialog() override;

public slots:
    void OnPassphraseChoiceClicked();
    void OnPassphraseChanged();

protected:
    bool GetPassphraseChoice() override;
    void ReadField(VUnicodeString& passphrase) override;
    void FocusPassphrase() override;

private:
    QRadioButton* m_enter;
    QRadioButton* m_without;
    QLineEdit* m_passphrase;
    QDialogButtonBox* m_buttons;
};
