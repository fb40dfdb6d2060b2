// The terminal's modeless find dialog: a text, whole-word and case
// matching and a direction. It searches nothing itself; every request goes
// to its sink, which searches the active session.
//
//   auto* dialog = new VFindDialog(L"text", kFindOptionDown, sink, window);
//   dialog->ShowAt(-1, -1, true);
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Halyard {

// Option bits as the sink gives and takes them.
constexpr uint32_t kFindOptionDown = 1;
constexpr uint32_t kFindOptionWholeWord = 2;
constexpr uint32_t kFindOptionMatchCase = 4;

class IFindDialogSink {
public:
    virtual ~IFindDialogSink() = default;
    virtual void OnFindNext() = 0;
    // Before the dialog goes: it can still be asked where it stands.
    virtual void OnFindDialogClosing() = 0;
    virtual void OnFindDialogActivation() = 0;
    virtual void OnFindHighlightChanged() {}
};

// What the controls show for option bits and what bits they give back.
struct FindDialogBase {
    struct Controls {
        bool wholeWord;
        bool matchCase;
        bool down;
    };
    static Controls ControlsOf(uint32_t options);
    static uint32_t OptionsOf(const Controls& controls);
    static bool CanFindNext(const QString& text) { return !text.isEmpty(); }
};

class VFindDialog : public QDialog {
    Q_OBJECT
public:
    VFindDialog(const std::wstring& text, uint32_t options, IFindDialogSink* sink, QWidget* parent);

    std::wstring GetFindText() const;
    uint32_t GetOptions() const;
    QPoint GetPosition() const { return pos(); }
    // -1, -1 leaves the dialog where it is.
    void ShowAt(int x, int y, bool activate);
    void Hide() { hide(); }
    // "End of buffer reached" over `parent`.
    static void ShowEndOfBuffer(QWidget* parent);

public slots:
    void OnTextChanged(const QString& szText);
    void OnFindNext();
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    IFindDialogSink* m_sink;
    QLineEdit* m_edit;
    QCheckBox* m_wholeWord;
    QCheckBox* m_matchCase;
    QRadioButton* m_up;
    QRadioButton* m_down;
    QPushButton* m_findNext;
};

}  // namespace Halyard
