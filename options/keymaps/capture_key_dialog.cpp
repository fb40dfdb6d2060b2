/*
 * Takes key presses in event() before the usual dialog handling, turns the first real key into a
 * key-map code, and closes with that code split into key and modifier bits. The two parts can be
 * joined again with a bitwise or.
 */
#include "options/keymaps/capture_key_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/keys/key_names.h"
#include "widgets/keys/key_info.h"
#include "options/keymaps/key_press.h"

CaptureKeyDialog::CaptureKeyDialog(QWidget* parent) : VDialog(parent)
{
    setObjectName("CaptureKeyDialog");
    setWindowTitle(tr("Map Key"));
    auto* layout = new QVBoxLayout(this);
    m_prompt = new QLabel(tr("Using the keyboard, press the key you want to map or click Cancel."), this);
    m_prompt->setObjectName("plabel1");
    m_prompt->setWordWrap(true);
    m_waiting = new QLabel(tr("Waiting for the keyboard input ..."), this);
    m_waiting->setObjectName("plabel2");
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName("pbtnCancel");
    // With the focus, Space and Return would press it instead of being mapped.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_prompt);
    layout->addWidget(m_waiting);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setMinimumWidth(320);
    // The dialog holds the keyboard focus itself, since its one button refuses it.
    setFocusPolicy(Qt::StrongFocus);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CaptureKeyDialog::event(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return VDialog::event(event);
    VKeyInfoQt info(static_cast<QKeyEvent*>(event));
    // A modifier pressed alone is swallowed and the wait goes on: for Ctrl+A the Ctrl press ends
    // here, and the A press then arrives carrying Ctrl.
    if (info.IsModifierKey())
        return true;
    uint32_t code = KeymapKeyFromKeyInfo(info);
    modifiers_ = code & kKeyModifierMask;
    key_ = StripKeyModifiers(code);
    accept();
    return true;
}
