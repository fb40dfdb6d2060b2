// The terminal client's window and mouse options, edited in place in the
// dialog's configuration. The paste choice is kept in two flags, of which
// at most one is set, and the right-click popup flag.
#pragma once

#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;
class QComboBox;

class GlobalTerminalEmulationPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalTerminalEmulationPage(GlobalConfig& config);

    bool UpdateData() override;

public slots:
    void OnPasteOnChanged(bool checked);

private:
    static const int kPlainCount = 7;
    GlobalConfig& config_;
    QCheckBox* m_plain[kPlainCount];
    QCheckBox* m_pasteOn;
    QComboBox* m_pasteButton;
};
