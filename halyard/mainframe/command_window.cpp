#include "halyard/mainframe/command_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTextBlock>

#include "config/model/global_config.h"
#include "foundation/base/small_utils.h"
#include "foundation/reports/message_box.h"
#include "foundation/reports/report_message.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/window_bar_toggles.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "halyard/session/term_session.h"
#include "halyard/session/term_session_hooks.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/keys/key_info.h"
#include "widgets/mdi/client_area.h"

namespace Halyard {

namespace {

const uint32_t kMessageRzToAll = 0x6100028B;
const uint32_t kMessageTitle = 0x6100028C;
const uint32_t kMessageToAll = 0x6100028D;
const uint32_t kMessageImmediate = 0x61000292;
const int32_t kKeymapSend = 1;

QString Text(uint32_t code) { return QString::fromUtf8(MakeReportMessage(code).GetTextNoNewline()); }

GlobalConfig* Global() { return GetGlobalConfig(); }

bool Flag(const char* name)
{
    GlobalConfig* global = Global();
    return global && global->GetFlag(name);
}

std::vector<TermSession*> WindowSessions(MainFrameWindow* frame)
{
    std::vector<TermSession*> all;
    if (!frame || !frame->GetLifecycle())
        return all;
    for (const std::vector<TermSession*>& group : frame->GetLifecycle()->GetSessionGroups())
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

// The key map's code of a key: the virtual key, bit 25 extended, 26 Ctrl, 27 Shift, 28 Alt.
uint32_t KeymapCode(const VKeyInfoQt& key)
{
    uint32_t code = key.GetVirtualKey();
    if (key.IsExtendedKey())
        code |= 1u << 25;
    if (key.IsCtrl())
        code |= 1u << 26;
    if (key.IsShift())
        code |= 1u << 27;
    if (key.IsAlt())
        code |= 1u << 28;
    return code;
}

}  // namespace

// --- sending ---

void SendCommandText(TermSession* session, const VString& text)
{
    if (!session || session->IsLocked())
        return;
    session->AddChatLine(text);
    // Its line ends go as a paste's do: one CR unless the session is in new-line mode.
    session->Paste((QString::fromUtf8(text.GetString()) + "\r").toStdU32String());
}

void SendCommandLine(ICommandWindowInternal& window, const std::vector<TermSession*>& sessions,
                     TermSession* active)
{
    VString text = window.GetCommandText();
    window.ClearCommand();
    if (sessions.empty() || !active)
        return;
    if (!window.IsSendCommandsToAllSessions()) {
        SendCommandText(active, text);
        return;
    }
    if (text == "rz") {
        VMessageBoxQt(nullptr, Text(kMessageRzToAll), kMessageBoxWarning, QString(), kMessageRzToAll);
        return;
    }
    for (TermSession* session : sessions)
        SendCommandText(session, text);
}

// --- CommandEditBase ---

CommandEditBase::CommandEditBase() : m_toAll(Flag("Enable Send Chat To All Tabs On Startup")) {}

void CommandEditBase::SetSendCommandsToAllSessions(bool on)
{
    m_toAll = on;
    if (m_window)
        m_window->Retitle();
}

void CommandEditBase::SetSendCharactersImmediately(bool on)
{
    m_immediate = on;
    if (m_window)
        m_window->Retitle();
}

QString CommandEditBase::Title()
{
    QString title = Text(kMessageTitle);
    if (IsSendCommandsToAllSessions())
        title += " - " + Text(kMessageToAll);
    if (IsSendCharactersImmediately())
        title += " - " + Text(kMessageImmediate);
    return title;
}

// --- CommandEdit ---

CommandEdit::CommandEdit(QWidget* parent, MainFrameWindow* frame) : QPlainTextEdit(parent), m_frame(frame)
{
    setObjectName("CommandEdit");
    QFont font("Monospace");
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setStyleStrategy(Flag("Enable Font Smoothing") ? QFont::PreferAntialias : QFont::NoAntialias);
    setFont(font);
}

QSize CommandEdit::sizeHint() const
{
    GlobalConfig* global = Global();
    int height = global ? global->GetNumber("Chat Window Height") : 0;
    return QSize(-1, height > 0 ? height : QPlainTextEdit::sizeHint().height());
}

void CommandEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    if (GlobalConfig* global = Global())
        global->SetNumber("Chat Window Height", geometry().bottom() - geometry().top() + 1);
}

void CommandEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = m_frame ? m_frame->GetCommandWindowMenu() : nullptr;
    if (!menu) {
        QPlainTextEdit::contextMenuEvent(event);
        return;
    }
    if (QAction* immediate = m_frame->findChild<QAction*>("pactionSendCharactersImmediately"))
        immediate->setChecked(IsSendCharactersImmediately());
    if (QAction* all = m_frame->findChild<QAction*>("pactionCommandWindowSendToAll"))
        all->setChecked(IsSendCommandsToAllSessions());
    menu->popup(event->globalPos());
}

std::vector<TermSession*> CommandEdit::Targets()
{
    std::vector<TermSession*> targets;
    TermSession* active = m_frame ? m_frame->GetActiveSession() : nullptr;
    if (IsSendCommandsToAllSessions()) {
        for (TermSession* session : WindowSessions(m_frame))
            if (session->IsConnected())
                targets.push_back(session);
    } else if (active && active->IsConnected()) {
        targets.push_back(active);
    }
    return targets;
}

void CommandEdit::InsertText(const QString& text)
{
    QString run;
    for (QChar c : text) {
        if (c != '\r') {
            run += c;
            continue;
        }
        insertPlainText(run);
        run.clear();
        emit CommandSend();
    }
    moveCursor(QTextCursor::End);
    insertPlainText(run);
}

void CommandEdit::OnSendCommandsToAllSessions() { SetSendCommandsToAllSessions(!IsSendCommandsToAllSessions()); }

void CommandEdit::OnSendCharactersImmediately()
{
    SetSendCharactersImmediately(!IsSendCharactersImmediately());
    if (!IsSendCharactersImmediately() || toPlainText().isEmpty())
        return;
    VString text(toPlainText().replace("\n", "\r\n").toUtf8().constData());
    for (TermSession* session : Targets()) {
        QByteArray bytes = QByteArray(text.GetString());
        std::wstring wide = QString::fromUtf8(bytes).toStdWString();
        session->SendText(wide.c_str(), int(wide.size()));
    }
    clear();
}

void CommandEdit::OnPaste()
{
    if (!IsSendCharactersImmediately()) {
        paste();
        return;
    }
    for (TermSession* session : Targets())
        session->PasteClipboard(false);
}

bool CommandEdit::BrowseHistory(bool older)
{
    TermSession* active = m_frame ? m_frame->GetActiveSession() : nullptr;
    int line = textCursor().blockNumber();
    if (!active || textCursor().hasSelection() || line != (older ? 0 : blockCount() - 1))
        return false;
    if (older && !m_browsing) {
        m_saved = toPlainText();
        m_browsing = true;
    }
    VString text;
    if (older ? active->OlderChatLine(&text) : active->NewerChatLine(&text)) {
        setPlainText(QString::fromUtf8(text.GetString()));
    } else if (!older && m_browsing) {
        setPlainText(m_saved);
        m_saved.clear();
        m_browsing = false;
    }
    moveCursor(QTextCursor::End);
    return true;
}

bool CommandEdit::OnEnter(QKeyEvent* event)
{
    Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (Flag("Swap Enter and Ctrl+Enter in Command Window"))
        modifiers ^= Qt::ControlModifier;
    if (modifiers == Qt::NoModifier) {
        emit CommandSend();
        return true;
    }
    if (modifiers == Qt::ControlModifier) {
        insertPlainText("\n");
        return true;
    }
    return false;
}

bool CommandEdit::HandleKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta:
    case Qt::Key_Backspace: case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End:
    case Qt::Key_Home: case Qt::Key_Delete:
        return false;
    case Qt::Key_Return: case Qt::Key_Enter:
        m_browsing = false;
        return OnEnter(event);
    case Qt::Key_Up:
        return BrowseHistory(true);
    case Qt::Key_Down:
        return BrowseHistory(false);
    default:
        break;
    }
    TermSession* active = m_frame ? m_frame->GetActiveSession() : nullptr;
    if (active) {
        VKeyInfoQt key(event);
        uint32_t code = KeymapCode(key);
        if (active->GetKeyFunction(code) == kKeymapSend) {
            InsertText(QString::fromUtf8(UnescapeBackslashes(active->GetKeyArgument(code)).GetString()));
            m_keymapInserted = true;
            return true;
        }
    }
    return event->key() == Qt::Key_Escape;
}

void CommandEdit::keyPressEvent(QKeyEvent* event)
{
    Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & Qt::ControlModifier) && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        QMdiSubWindow* current = m_frame ? m_frame->GetCentralArea()->GetActiveSubWindow() : nullptr;
        if (QMdiArea* group = current ? current->mdiArea() : nullptr) {
            if (event->key() == Qt::Key_Tab)
                group->activateNextSubWindow();
            else
                group->activatePreviousSubWindow();
        }
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (IsSendCharactersImmediately()) {
        if (event->key() == Qt::Key_Insert && modifiers == Qt::ShiftModifier) {
            OnPaste();
            return;
        }
        VKeyInfoQt key(event);
        for (TermSession* session : Targets()) {
            session->OnKeyDown(key, false);
            if (key.HasText())
                session->OnCharacter(key);
        }
        return;
    }
    if (HandleKey(event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// --- CommandWindow ---

CommandWindow::CommandWindow(MainFrameWindow* frame) : QDockWidget(frame), m_frame(frame)
{
    setObjectName("CommandWindow");
    m_edit = new CommandEdit(this, frame);
    m_edit->SetCommandWindow(this);
    setAllowedAreas(Qt::BottomDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable);
    setWidget(m_edit);
    Retitle();
}

VString CommandWindow::GetCommandText()
{
    return VString(m_edit->toPlainText().replace("\n", "\r\n").toUtf8().constData());
}

void CommandWindow::ClearCommand() { m_edit->clear(); }

void CommandWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (QAction* toggle = m_frame ? m_frame->GetMenuBar()->Action("actionViewCommandWindow") : nullptr)
        toggle->setChecked(false);
}

CommandWindow* InstallCommandWindow(MainFrameWindow* frame)
{
    auto* pane = new CommandWindow(frame);
    frame->addDockWidget(Qt::BottomDockWidgetArea, pane);
    bool shown = IsWindowBarShown(frame, WindowBar::kCommandWindow);
    pane->setVisible(shown);
    CommandEdit* edit = pane->GetCommandEdit();
    QObject::connect(edit, &CommandEdit::CommandSend, pane, [frame, pane] {
        SendCommandLine(*pane, WindowSessions(frame), frame->GetActiveSession());
    });
    if (QAction* toggle = frame->GetMenuBar()->Action("actionViewCommandWindow")) {
        toggle->setChecked(shown);
        QObject::connect(toggle, &QAction::toggled, pane, [frame, pane](bool on) {
            pane->setVisible(on);
            StoreWindowBarShown(frame, WindowBar::kCommandWindow, on);
            if (on)
                pane->GetCommandEdit()->setFocus();
        });
    }
    struct {
        const char* action;
        void (CommandEdit::*slot)();
    } wiring[] = {{"pactionCommandWindowUndo", &CommandEdit::undo},
                  {"pactionCommandWindowCut", &CommandEdit::cut},
                  {"pactionCommandWindowCopy", &CommandEdit::copy},
                  {"pactionCommandWindowPaste", &CommandEdit::OnPaste},
                  {"pactionCommandWindowSelectAll", &CommandEdit::selectAll},
                  {"pactionSendCharactersImmediately", &CommandEdit::OnSendCharactersImmediately},
                  {"pactionCommandWindowSendToAll", &CommandEdit::OnSendCommandsToAllSessions}};
    for (const auto& wire : wiring)
        if (QAction* action = frame->findChild<QAction*>(wire.action))
            QObject::connect(action, &QAction::triggered, edit, wire.slot);
    if (QAction* remove = frame->findChild<QAction*>("pactionCommandWindowDelete"))
        QObject::connect(remove, &QAction::triggered, edit, [edit] { edit->textCursor().removeSelectedText(); });
    return pane;
}

}  // namespace Halyard
