// The "Change Icon" window: the file an icon comes from and the number of
// the icon inside it, changed in the caller's values on OK. The icons of a
// file are not listed, so any change of the file makes the number 0.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class ChangeIconDialogBase : public VDialog {
    Q_OBJECT
public:
    // The caller's values are read now and written only on OK.
    ChangeIconDialogBase(VString* iconFile, int32_t* iconNumber, QWidget* parent);

    void InitControls();
    void OnSelChange();
    void OnChangeFileName();
    void OnBrowse();
    void OnOK() override;

    const VString& GetIconFile() const { return file_; }
    int32_t GetIconNumber() const { return number_; }

protected:
    virtual void ClearIcons() = 0;
    virtual int SelectIcon(int row) = 0;
    virtual int GetSelectedIcon() = 0;
    // True: the line edit into the text; false: the text into the edit.
    virtual void ExchangeFileName(bool fromWidget) = 0;

    VString* callerFile_;
    int32_t* callerNumber_;
    VString file_;
    int32_t number_ = 0;
};

class ChangeIconDialog : public ChangeIconDialogBase {
    Q_OBJECT
public:
    ChangeIconDialog(VString* iconFile, int32_t* iconNumber, QWidget* parent = nullptr);

protected:
    void ClearIcons() override;
    int SelectIcon(int row) override;
    int GetSelectedIcon() override;
    void ExchangeFileName(bool fromWidget) override;

private:
    QLineEdit* fileName_;
    QListWidget* icons_;
    QDialogButtonBox* buttons_;
};
