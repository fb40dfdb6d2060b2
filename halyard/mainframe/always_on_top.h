// A main window's "Always on Top": the user's choice once made from the
// View menu, else on while a session of the window asks for it.
#pragma once

namespace Halyard {

class MainFrameWindow;

class WindowAlwaysOnTop {
public:
    explicit WindowAlwaysOnTop(MainFrameWindow* window) : m_window(window) {}

    // The menu entry records the user's choice and applies it.
    void Wire();
    // A session's wish ("AlwaysOnTop"), unless the user chose.
    void Apply(bool wish);
    // Checks the menu entry and sets the window's stay-on-top flag.
    void Set(bool on);
    // -1 while the user has not chosen, else 0 or 1.
    int GetChoice() const { return m_choice; }

private:
    MainFrameWindow* m_window;
    int m_choice = -1;
};

}  // namespace Halyard
