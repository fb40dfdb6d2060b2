/*
 * Keeps one find dialog per session in a list of view and dialog pairs, with m_current naming the
 * one on show. The Find action opens or reuses a dialog, and a change of sub-window swaps dialogs
 * through OnActivated. Both paths prune entries of closed tabs first and place the dialog at the
 * shared m_position. A search reads its text and options from m_current and runs on the active
 * session's view.
 */
#include "halyard/mainframe/main_frame_find.h"

#include <QAction>
#include <QMdiSubWindow>

#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/screen/term_row.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_event_handler.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "widgets/mdi/client_area.h"

namespace Halyard {

namespace {

TermView* ViewOf(MainFrameWindow* window, TermSession* session)
{
    for (TermViewTab* tab : window->GetTabs())
        if (tab->GetView()->GetSession() == session)
            return tab->GetView();
    return nullptr;
}

}  // namespace

int ScreenFindFlags(uint32_t options)
{
    int flags = 0;
    if (options & kFindOptionDown)
        flags |= kFindForward;
    if (options & kFindOptionWholeWord)
        flags |= kFindWholeWord;
    // The test is inverted: with no option bits set the result is kFindNoCase alone, and with down
    // and match case set it is kFindForward alone.
    if (!(options & kFindOptionMatchCase))
        flags |= kFindNoCase;
    return flags;
}

MainFrameFind::MainFrameFind(MainFrameWindow* window) : QObject(window), m_window(window)
{
    connect(window->GetMenuBar()->Action("actionEditFind"), &QAction::triggered, this,
            [this] { ShowFindDialog(m_window->GetCommandSession(), true); });
    connect(window->GetCentralArea(), &VMdiClientArea::MDIActivate, this, [this] { OnActivated(); });
}

MainFrameFind::~MainFrameFind()
{
    // A dialog that is already gone leaves a null pointer here, and deleting null does nothing.
    for (Entry& entry : m_entries)
        delete entry.dialog.data();
}

VFindDialog* MainFrameFind::DialogOf(TermSession* session) const
{
    for (const Entry& entry : m_entries)
        if (entry.view && entry.view->GetSession() == session)
            return entry.dialog;
    return nullptr;
}

void MainFrameFind::ShowFindDialog(TermSession* session, bool activate)
{
    Prune();
    TermView* view = ViewOf(m_window, session);
    if (!view)
        return;
    // An existing dialog comes back as it was; only a new one is filled from the session's stored
    // text and flags.
    if (VFindDialog* dialog = DialogOf(session)) {
        m_current = dialog;
        dialog->ShowAt(m_position.x(), m_position.y(), activate);
        return;
    }
    QString text = QString::fromUtf8(session->GetFindText().GetString());
    auto* dialog = new VFindDialog(text.toStdWString(), session->GetFindFlags(), this, m_window);
    // The dialog goes with its session's tab.
    connect(view, &QObject::destroyed, dialog, &QObject::deleteLater);
    m_entries.push_back(Entry{view, dialog});
    m_current = dialog;
    dialog->ShowAt(m_position.x(), m_position.y(), activate);
}

void MainFrameFind::OnFindNext()
{
    TermSession* session = m_window->GetActiveSession();
    TermView* view = ViewOf(m_window, session);
    if (!view || !m_current)
        return;
    std::wstring text = m_current->GetFindText();
    uint32_t options = m_current->GetOptions();
    // Stored on the session so that a dialog made for it later starts with this search.
    session->SetFindText(VString(QString::fromStdWString(text).toUtf8().constData()), options);
    TermEventHandler* display = view->GetDisplay();
    if (display && display->FindText(QString::fromStdWString(text).toStdU32String(), ScreenFindFlags(options)))
        display->ShowFoundText();
    else
        VFindDialog::ShowEndOfBuffer(m_current);
}

void MainFrameFind::OnFindDialogClosing()
{
    if (!m_current)
        return;
    m_position = m_current->GetPosition();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->dialog == m_current) {
            // Drops the entry without deleting the dialog. Erasing invalidates the iterator, so
            // the loop must end here.
            m_entries.erase(it);
            break;
        }
    m_current = nullptr;
}

void MainFrameFind::OnActivated()
{
    Prune();
    TermSession* session = m_window->GetActiveSession();
    VFindDialog* next = DialogOf(session);
    // The position is read before hiding, so the next dialog opens where this one stood.
    if (m_current && m_current != next) {
        m_position = m_current->GetPosition();
        m_current->Hide();
    }
    m_current = nullptr;
    if (next)
        ShowFindDialog(session, false);
}

void MainFrameFind::Prune()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->view) {
            delete it->dialog.data();
            // erase returns the following entry, so the iterator advances by itself only when
            // nothing was removed.
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace Halyard
