// The terminal client's four advanced global switches, edited in place in
// the dialog's configuration.
#pragma once

#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;

class GlobalTerminalAdvancedPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalTerminalAdvancedPage(GlobalConfig& config);

    bool UpdateData() override;

private:
    GlobalConfig& config_;
    QCheckBox* m_boxes[4];
};
