// The General page of the global options: the connect dialog and session
// manager, the main window's bars, the recent-session list and the
// language. It reads and writes the configuration itself and never refuses.
#pragma once

#include <utility>
#include <vector>

#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QSpinBox;

class GlobalGeneralPage : public VPropertyTreePage {
    Q_OBJECT
public:
    GlobalGeneralPage(GlobalConfig& config, bool trayEnabled, bool menuBarLocked, bool toolbarLocked);

    bool UpdateData() override;

private:
    void BuildForm();
    void Load(bool trayEnabled, bool menuBarLocked, bool toolbarLocked);
    void WriteLocale();
    std::vector<std::pair<QCheckBox*, const char*>> Flags() const;

    GlobalConfig& config_;
    QCheckBox* connectionClosed_;
    QCheckBox* confirmDisconnect_;
    QCheckBox* showConnect_;
    QCheckBox* saveFolderState_;
    QCheckBox* wizard_;
    QCheckBox* sessionManager_;
    QCheckBox* toolbar_;
    QCheckBox* menuBar_;
    QCheckBox* statusBar_;
    QCheckBox* connectBar_;
    QGroupBox* macOptions_;
    QCheckBox* keychain_;
    QComboBox* sortOrder_;
    QCheckBox* tray_;
    QSpinBox* recentCount_;
    QGroupBox* locale_;
    QComboBox* languages_;
};
