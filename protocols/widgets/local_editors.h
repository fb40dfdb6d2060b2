// The empty quick-connect panel of "Local Shell" sessions.
#pragma once

#include "widgets/property_tree/property_tree_page.h"

class SessionConfig;

class LocalConfigPlugin : public VPluginDialog {
    Q_OBJECT
public:
    explicit LocalConfigPlugin(QWidget* parent);
    bool UpdateData() override { return true; }
    void SetTabOrder(QWidget*, QWidget*) override {}
    void SetInitialFocus() override {}
};

VPluginDialog* CreateLocalConfigPlugin(QWidget* parent, SessionConfig* session);
