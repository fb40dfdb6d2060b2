// The one-line prompt a script asks through the main window, optionally
// masked with a default that is never shown in plain text; and the one-time
// question whether the right mouse button pastes or opens the context menu.
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QLabel;
class QLineEdit;

namespace Halyard {

// What the masked prompt decides, apart from its widgets.
class PromptDialogBase {
public:
    static const char kPlaceholder[];   // shown for a masked default

    PromptDialogBase(const char* defaultAnswer, bool password);
    virtual ~PromptDialogBase() = default;

    // The default while it is in use, else the typed text.
    VString Response(const VString& typed) const;
    // What the edit shows when built.
    VString InitialText() const;
    // The user changed the answer: the default is no longer in use.
    void OnEdited() { m_defaultInUse = false; }
    bool IsDefaultInUse() const { return m_defaultInUse; }

protected:
    VString m_default;   // secure: zero-filled when freed
    bool m_password;
    bool m_defaultInUse = false;
};

class PromptDialog : public VDialog, public PromptDialogBase {
    Q_OBJECT
public:
    // Null texts count as empty; an empty title gives the application's name.
    PromptDialog(const char* prompt, const char* title, const char* defaultAnswer, bool password,
                 QWidget* parent = nullptr);
    ~PromptDialog() override;

    VString GetResponse() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OnChangePassword();

private:
    QLabel* m_prompt;
    QLineEdit* m_edit;
};

// 1 for OK with the answer in `response`; 2 for Cancel, `response` untouched.
int RunPromptDialog(const char* prompt, const char* title, const char* defaultAnswer, bool password,
                    QWidget* parent, VString& response);

// Writes "Paste On Right Button" into the global options and ends with 1;
// Escape and the close button end it with 2 and change nothing.
class RightClickPopup : public VDialog {
    Q_OBJECT
public:
    explicit RightClickPopup(QWidget* parent = nullptr);

private slots:
    void OnBnClickedRightClickPaste();
    void OnBnClickedRightClickContext();
};

}  // namespace Halyard
