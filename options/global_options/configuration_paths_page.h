// The "Configuration Paths" page of the global options: where the client
// keeps its configuration folder, and whether personal data goes to a
// folder of its own. Nothing here is a global option: the per-user settings
// are written when the page is left (for the partner client too when it is
// installed) and are read at the next start.
#pragma once

#include "widgets/property_tree/property_tree_page.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

// The personal-data flags as stored when the page was first built in this
// process: what a later change is measured against.
struct RememberedPersonalData {
    bool read = false;
    bool separately = false;
    bool migration = false;
    bool merge = false;
};
RememberedPersonalData& RememberedPersonalDataFlags();

class GlobalConfigurationPathsPage : public VPropertyTreePage {
    Q_OBJECT
public:
    // `folderFixed`: the configuration folder was given on the command line.
    explicit GlobalConfigurationPathsPage(bool folderFixed);

    bool UpdateData() override;

private slots:
    void OnBrowseConfigFolder() { Browse(configFolder_); }
    void OnBrowsePersonalDataFolder() { Browse(personalFolder_); }
    void OnStorePersonalData();

private:
    void BuildForm();
    void Browse(QLineEdit* edit);
    void EnablePersonalFolder();
    // Step one of the check: the personal-data setting against the
    // remembered one. False when a merge back cannot be done.
    bool UpdatePersonalSetting(bool& messageShown);

    bool folderFixed_;
    QLineEdit* configFolder_;
    QToolButton* browseConfig_;
    QCheckBox* storeSeparately_;
    QLineEdit* personalFolder_;
    QToolButton* browsePersonal_;
};
