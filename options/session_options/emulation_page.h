// The Emulation page: the session's emulation with its key map, the logical
// screen size or the TN3270 model, what a resize does, and the scrollback.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "widgets/property_tree/property_tree_page.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class SessionConfig;

class SessionEmulationPage : public VPropertyTreePage {
    Q_OBJECT
public:
    // The column maximum comes from the caller, the scrollback maximum from
    // the global options.
    SessionEmulationPage(SessionConfig* session, int32_t maxColumns, int32_t maxScrollback);
    ~SessionEmulationPage() override;

    bool UpdateData() override;

private slots:
    void OnChangeAnsiColor(bool checked);
    void OnUseAlternateKeymap(bool checked);
    void OnSelchangeKeymap(int index);
    void OnSelchangeEmulation(int index);
    void OnBrowse();

private:
    void BuildForm();
    void Fill();
    void ShowSizeControls(bool tn3270);
    bool ValidateCustomKeymapFile();
    int DefaultKeymapIndex() const;

    VUnknownPointer<SessionConfig> session_;
    int32_t maxColumns_;
    int32_t maxScrollback_;
    int alternateKeymap_ = 0;
    // 0 while the synchronize choice stands moved to "retain" by TN3270.
    int resizeMarker_ = -1;

    QComboBox* emulation_;
    QCheckBox* ansiColor_;
    QCheckBox* useColorScheme_;
    QCheckBox* useAlternateKeymap_;
    QComboBox* keymap_;
    QLineEdit* keymapFilename_;
    QToolButton* browse_;
    QLabel* rowsLabel_;
    QLineEdit* rows_;
    QLabel* columnsLabel_;
    QLineEdit* columns_;
    QLabel* terminalTypeLabel_;
    QComboBox* terminalType_;
    QButtonGroup* resize_;
    QRadioButton* synchronize_;
    QRadioButton* scale_;
    QRadioButton* retain_;
    QLineEdit* scrollback_;
};
