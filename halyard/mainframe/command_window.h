// The command window: a pane at the bottom of the main window in which the
// user composes a command before it goes to the active session, or to every
// session; in the immediate mode it forwards each key instead. Up and Down
// browse the active session's command history.
#pragma once

#include <QDockWidget>
#include <QPlainTextEdit>

#include <vector>

#include "foundation/text/vstring.h"

class QKeyEvent;

namespace Halyard {

class CommandWindow;
class MainFrameWindow;
class TermSession;

class ICommandWindowInternal {
public:
    virtual ~ICommandWindowInternal() = default;
    // Line breaks as "\r\n".
    virtual VString GetCommandText() = 0;
    virtual void ClearCommand() = 0;
    virtual bool IsSendCommandsToAllSessions() = 0;
    virtual bool IsSendCharactersImmediately() = 0;
};

// The edit's rules apart from its widget.
class CommandEditBase {
public:
    CommandEditBase();
    virtual ~CommandEditBase() = default;

    virtual bool AllowSendToAllSessions() { return true; }
    bool IsSendCommandsToAllSessions() { return AllowSendToAllSessions() && m_toAll; }
    void SetSendCommandsToAllSessions(bool on);
    bool IsSendCharactersImmediately() const { return m_immediate; }
    void SetSendCharactersImmediately(bool on);
    // "Command Window", then " - " and each mode that is on.
    QString Title();

    void SetCommandWindow(CommandWindow* window) { m_window = window; }

protected:
    bool m_keymapInserted = false;
    bool m_toAll;
    bool m_immediate = false;
    bool m_browsing = false;
    QString m_saved;
    CommandWindow* m_window = nullptr;
};

class CommandEdit : public QPlainTextEdit, public CommandEditBase {
    Q_OBJECT
public:
    CommandEdit(QWidget* parent, MainFrameWindow* frame);

    QSize sizeHint() const override;
    // Text with CRs: each run before a CR is inserted and sent; the rest stays.
    void InsertText(const QString& text);

signals:
    void CommandSend();

public slots:
    void OnSendCommandsToAllSessions();
    void OnSendCharactersImmediately();
    void OnPaste();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool HandleKey(QKeyEvent* event);
    bool OnEnter(QKeyEvent* event);
    bool BrowseHistory(bool older);
    // The sessions the immediate mode and its paste reach.
    std::vector<TermSession*> Targets();

    MainFrameWindow* m_frame;
};

class CommandWindow : public QDockWidget, public ICommandWindowInternal {
    Q_OBJECT
public:
    explicit CommandWindow(MainFrameWindow* frame);

    VString GetCommandText() override;
    void ClearCommand() override;
    bool IsSendCommandsToAllSessions() override { return m_edit->IsSendCommandsToAllSessions(); }
    bool IsSendCharactersImmediately() override { return m_edit->IsSendCharactersImmediately(); }
    CommandEdit* GetCommandEdit() { return m_edit; }
    void Retitle() { setWindowTitle(m_edit->Title()); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CommandEdit* m_edit;
    MainFrameWindow* m_frame;
};

// Takes the window's command and sends it, followed by CR LF as one paste,
// to `active` or (all-sessions mode) to every session; "rz" is refused for
// all sessions. The window records it in each session's history.
void SendCommandLine(ICommandWindowInternal& window, const std::vector<TermSession*>& sessions,
                     TermSession* active);
// One paste of the text and CR LF; nothing for a locked session.
void SendCommandText(TermSession* session, const VString& text);

// The pane of the window, made hidden at its bottom and wired to the View
// toggle, the pane's context menu and the window's sessions.
CommandWindow* InstallCommandWindow(MainFrameWindow* frame);

}  // namespace Halyard
