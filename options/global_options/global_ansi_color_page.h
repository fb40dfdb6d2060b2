// The global ANSI Color page: the table of sixteen ANSI colours every
// session uses unless it has its own, edited with the ANSI colour panel
// and kept with the global options.
#pragma once

#include "config/profile_values.h"
#include "widgets/property_tree/property_tree_page.h"

class AnsiColorPlugin;
class GlobalConfig;

class GlobalAnsiColorPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalAnsiColorPage(GlobalConfig& config);

    bool UpdateData() override;

private:
    GlobalConfig& config_;
    // The configuration hands its table out by value: the panel writes
    // here, the page into the configuration.
    CustomColors table_;
    AnsiColorPlugin* panel_;
};
