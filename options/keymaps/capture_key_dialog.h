// The "Map Key" window: waits for one key press and keeps its virtual key
// and modifier bits. Every key, Escape, Return and Tab included, is taken;
// only the Cancel button ends it without a key.
#pragma once

#include <cstdint>

#include "widgets/dialogs/vdialog.h"

class QLabel;
class QPushButton;

class CaptureKeyDialog : public VDialog {
    Q_OBJECT
public:
    explicit CaptureKeyDialog(QWidget* parent);

    // The key without modifier bits; 0 when none was pressed.
    uint32_t GetKey() const { return key_; }
    // Alt, Ctrl, Shift, Extended and Meta as the key maps hold them.
    uint32_t GetModifiers() const { return modifiers_; }

protected:
    // Key presses are taken here, before the dialog's own handling of
    // Escape and Return and the focus chain's of Tab.
    bool event(QEvent* event) override;

private:
    QLabel* m_prompt;
    QLabel* m_waiting;
    QPushButton* m_cancel;
    uint32_t key_ = 0;
    uint32_t modifiers_ = 0;
};
