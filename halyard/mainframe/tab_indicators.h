// The status indicator on each session's tab: a picture or a colour swatch
// by the session's tab state (connected, disconnected, new input,
// inactivity, locked), refreshed when a session's state or the tab options
// change; the tabs' close buttons by whether the session may close; and
// the tab titles fitted into their bar.
//
//   InstallTabIndicators(window);
//   TabIndicators::Of(window)->ApplyOptions();   // after the options changed
#pragma once

#include <QIcon>
#include <QObject>

#include <cstdint>
#include <vector>

class GlobalConfig;
class QTabBar;

namespace Halyard {

class MainFrameWindow;
class TermSession;

class TabIndicators : public QObject {
    Q_OBJECT
public:
    explicit TabIndicators(MainFrameWindow* window);
    static TabIndicators* Of(const MainFrameWindow* window);

    // The plain pictures once, the swatches anew from the colour options.
    void LoadStatusIcons();
    // What the session's tab or sub-window shows now; a null icon for none.
    QIcon GetSessionIndicatorIcon(TermSession* session) const;
    // One session's tab, after its state changed.
    void UpdateSessionTab(TermSession* session);
    // Every tab of the window.
    void RefreshTabAppearance();
    // Refreshes the tabs when an option they show changed since the last look.
    void ApplyOptions();
    // The titles cut to fit each tab bar of the window.
    void FitTitles();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A tab closes by its button only when its session may be closed.
    void UpdateCloseButton(QTabBar* bar, int index, TermSession* session);
    std::vector<int32_t> Snapshot() const;

    MainFrameWindow* m_window;
    std::vector<QIcon> m_images;
    std::vector<QIcon> m_swatches;
    std::vector<int32_t> m_snapshot;
};

void InstallTabIndicators(MainFrameWindow* window);

}  // namespace Halyard
