// The button bar of the main window: the user's named bars in a combo box
// and the buttons of the shown one. A click runs the button on the active
// session; with Shift held, on every session of the window. Its context
// menu makes, edits, moves, copies, pastes and deletes buttons and makes
// and deletes bars; every change is saved at once.
#pragma once

#include <QToolBar>

#include <memory>
#include <vector>

#include "config/keys/button_map.h"
#include "foundation/base/unknown.h"

class QComboBox;
class QMenu;

namespace Halyard {

class MainFrameWindow;

class UserDefinedButtonBar : public QToolBar {
    Q_OBJECT
public:
    UserDefinedButtonBar(const char* initialName, MainFrameWindow* frame);
    ~UserDefinedButtonBar() override;

    // Loads the bar of that name ("Default" for one not listed) and shows
    // it; the active session keeps the choice (for good with "Auto Save
    // Options", else for this run).
    void SelectBar(const std::string& name);
    // A session became active: its "User Button Bar Name" is shown, unless
    // it is "<use current>", which keeps the shown bar and records it.
    void ApplySessionBar(const std::string& setting);
    const std::string& GetBarName() const { return m_name; }
    std::vector<std::string> GetBarNames() const { return m_names; }
    ProfileUserButtonMap* GetButtons() const { return m_buttons.Get(); }

    // The context menu as it opens over the button at `index` (-1: none):
    // its actions enabled for that button.
    QMenu* PrepareContextMenu(int index);
    int GetCurrentIndex() const { return m_current; }

signals:
    void Triggered(int index);

public slots:
    void OnNewButton();
    void OnEditButton();
    void OnMoveButtonLeft();
    void OnMoveButtonRight();
    void OnCopyButton();
    void OnPasteButton();
    void OnDeleteButton();
    void OnNewToolbar();
    void OnDeleteToolbar();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void RefreshBarList();
    void RebuildButtons();
    void RecordForActiveSession();
    void OnTriggered(int index);
    void BuildContextMenu();
    void SwapButtons(int left);
    bool SaveBar();

    MainFrameWindow* m_frame;
    QComboBox* m_combo;
    std::string m_name;
    std::vector<std::string> m_names;
    VUnknownPointer<ProfileUserButtonMap> m_buttons;
    std::vector<QAction*> m_actions;
    Qt::KeyboardModifiers m_clickModifiers;
    QMenu* m_menu = nullptr;
    int m_current = -1;
    std::unique_ptr<ProfileUserButtonMap::Item> m_copied;
};

// The bar of the window, shown as "User Button Bar" says and toggled by
// the View menu.
UserDefinedButtonBar* InstallButtonBar(MainFrameWindow* frame);

}  // namespace Halyard
