// What to do with a remote file being opened: for a known type, open it with
// the type's program or save it (and perhaps remember that for the type);
// for an unknown type, open it with a program to be chosen or save it.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QLabel;
class QRadioButton;
class QCheckBox;
class VFileTypeDefinition;

const uint32_t kMsgInvalidOpenCommand = 0x61050036u;

// Open actions of a file type.
enum : int32_t { kOpenActionAsk = 1, kOpenActionOpen = 2, kOpenActionOpenWith = 3, kOpenActionSave = 4 };

class FileOpenActionDialogBase : public VDialog {
    Q_OBJECT
public:
    // The outputs are written only by OK.
    FileOpenActionDialogBase(const VFileTypeDefinition* fileType, int32_t* action, bool* remember,
                             QWidget* parent);

    bool IsProgramValid() const { return m_programValid; }
    const VString& GetProgramText() const { return m_programText; }

protected:
    const VFileTypeDefinition* m_fileType;
    int32_t* m_action;
    bool* m_remember;
    bool m_programValid = false;
    VString m_programText;
};

class FileOpenActionDialog : public FileOpenActionDialogBase {
    Q_OBJECT
public:
    FileOpenActionDialog(const VFileTypeDefinition* fileType, int32_t* action, bool* remember,
                         QWidget* parent = nullptr);

    void OnOK() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowProgram();

    QLabel* m_program = nullptr;
    QRadioButton* m_open = nullptr;
    QRadioButton* m_save = nullptr;
    QCheckBox* m_store = nullptr;
};

class FileOpenActionNoTypeDialog : public VDialog {
    Q_OBJECT
public:
    explicit FileOpenActionNoTypeDialog(int32_t* action, QWidget* parent = nullptr);

public slots:
    void OnOpenWith();
    void OnSaveAs();

private:
    int32_t* m_action;
};
