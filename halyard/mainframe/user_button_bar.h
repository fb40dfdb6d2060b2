// The button bar of the main window: the user's named bars in a combo box
// and the buttons of the shown one. A click runs the button on the active
// session; with Shift held, on every session of the window.
#pragma once

#include <QToolBar>

#include <vector>

#include "config/keys/button_map.h"
#include "foundation/base/unknown.h"

class QComboBox;

namespace Halyard {

class MainFrameWindow;

class UserDefinedButtonBar : public QToolBar {
    Q_OBJECT
public:
    UserDefinedButtonBar(const char* initialName, MainFrameWindow* frame);
    ~UserDefinedButtonBar() override;

    // Loads the bar of that name ("Default" for one not listed) and shows it.
    void SelectBar(const std::string& name);
    const std::string& GetBarName() const { return m_name; }
    std::vector<std::string> GetBarNames() const { return m_names; }
    ProfileUserButtonMap* GetButtons() const { return m_buttons.Get(); }

signals:
    void Triggered(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshBarList();
    void RebuildButtons();
    void OnTriggered(int index);

    MainFrameWindow* m_frame;
    QComboBox* m_combo;
    std::string m_name;
    std::vector<std::string> m_names;
    VUnknownPointer<ProfileUserButtonMap> m_buttons;
    std::vector<QAction*> m_actions;
    Qt::KeyboardModifiers m_clickModifiers;
};

// The bar of the window, shown as "User Button Bar" says and toggled by
// the View menu.
UserDefinedButtonBar* InstallButtonBar(MainFrameWindow* frame);

}  // namespace Halyard
