// The terminal client's tab options: the status indicator of each tab
// (icons, or rectangles in colours picked on a sample tab bar), the
// inactivity state, the minimum tab width, the double-click action, the
// tab position and three behaviours, edited in place in the dialog's
// configuration.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class SampleTabBar;

const int kTabStateCount = 5;

class GlobalTabsPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalTabsPage(GlobalConfig& config);

    bool UpdateData() override;

public slots:
    void OnShowStatusIndicator(bool checked);
    void OnShowInactivityStatus(bool checked);
    void OnClickedSampleTabBar(int tab);
    void OnSelChangeStatusIndicatorType();

private:
    void BuildForm();
    void EnableIndicatorControls();
    void UpdateSample();
    bool ColorRectangles() const;

    GlobalConfig& config_;
    QColor colors_[kTabStateCount];
    QIcon icons_[kTabStateCount];
    bool busy_ = false;
    QString instruction_;
    QLabel* clickText_;
    SampleTabBar* sample_;
    QCheckBox* showIndicators_;
    QComboBox* style_;
    QCheckBox* showInactivity_;
    QSpinBox* inactivity_;
    QLabel* seconds_;
    QSpinBox* minWidth_;
    QComboBox* doubleClick_;
    QComboBox* location_;
    QCheckBox* confirmClose_;
    QCheckBox* switchingHistory_;
    QCheckBox* reuseTabs_;
};
