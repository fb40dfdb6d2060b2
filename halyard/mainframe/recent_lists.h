// The window's recent-session list on the File menu and recent-script list
// on the Script menu, kept in the configuration store so that every window
// and every running instance shares them; each menu reloads its list as it
// opens.
//
//   auto* lists = new RecentLists(window, scriptingDisabled);
//   lists->AddSession(config);
#pragma once

#include <QObject>

#include <memory>

#include "widgets/widgets/recent_file_list.h"

class SessionConfig;

namespace Halyard {

class MainFrameWindow;

// The shown counts: "MRU Count" within 0 to 9, "Script MRU Count" within 0 to 10.
int RecentSessionShownCount();
int RecentScriptShownCount();

class RecentLists : public QObject {
    Q_OBJECT
public:
    RecentLists(MainFrameWindow* window, bool scriptingDisabled);
    ~RecentLists() override;

    VRecentFileList* Sessions() const { return m_sessions.get(); }
    // Null when scripting is disabled.
    VRecentFileList* Scripts() const { return m_scripts.get(); }
    // A saved session with a protocol and a host goes first in the list
    // (nothing while "MRU Count" is 0).
    void AddSession(SessionConfig* config);
    void AddScript(const QString& path);
    // Opens the saved session of that path as the options ask; a path the
    // database no longer holds is reported and leaves the list.
    void OpenSession(const QString& path);

public slots:
    void OnFileRecentSession(QObject* action);

private:
    MainFrameWindow* m_window;
    std::unique_ptr<RecentFileStorage> m_sessionStorage;
    std::unique_ptr<RecentFileStorage> m_scriptStorage;
    std::unique_ptr<VRecentFileList> m_sessions;
    std::unique_ptr<VRecentFileList> m_scripts;
};

}  // namespace Halyard
