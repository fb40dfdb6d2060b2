// The main window's side of the find dialog: each session keeps its own
// dialog, the window shows the active session's and remembers where the
// last one stood; a search runs over the active session's screen and
// scrollback.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <vector>

#include "halyard/mainframe/find_dialog.h"

class QMdiSubWindow;

namespace Halyard {

class MainFrameWindow;
class TermSession;
class TermView;

// Dialog option bits to the screen's search flags ("Match case" is the
// screen's case-blind flag turned over).
int ScreenFindFlags(uint32_t options);

class MainFrameFind : public QObject, public IFindDialogSink {
    Q_OBJECT
public:
    explicit MainFrameFind(MainFrameWindow* window);
    ~MainFrameFind() override;

    void ShowFindDialog(TermSession* session, bool activate);
    // The dialog shown for the active session; null when none.
    VFindDialog* GetDialog() const { return m_current; }
    VFindDialog* DialogOf(TermSession* session) const;

    // --- IFindDialogSink ---
    void OnFindNext() override;
    void OnFindDialogClosing() override;
    void OnFindDialogActivation() override {}

private:
    struct Entry {
        QPointer<TermView> view;
        QPointer<VFindDialog> dialog;
    };
    void OnActivated();
    // Dialogs of tabs that closed go with them.
    void Prune();

    MainFrameWindow* m_window;
    std::vector<Entry> m_entries;
    QPointer<VFindDialog> m_current;
    QPoint m_position{-1, -1};
};

}  // namespace Halyard
