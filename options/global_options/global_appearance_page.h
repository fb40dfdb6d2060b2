// The terminal client's global appearance: scroll bars, command window,
// button bar, font smoothing, the view's left margin, the largest number
// of columns, the command history and the status-bar fields, edited in
// place in the dialog's configuration.
#pragma once

#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;
class QComboBox;
class QLineEdit;

class GlobalAppearancePage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalAppearancePage(GlobalConfig& config);

    // False, with the range message, while a number is out of range.
    bool UpdateData() override;

public slots:
    void OnShowButtonBar(int state);
    void OnShowElapsedTime(int state);

private:
    GlobalConfig& config_;
    QCheckBox* fontSmoothing_;
    QCheckBox* horizontal_;
    QCheckBox* commandWindow_;
    QCheckBox* vertical_;
    QCheckBox* buttonBar_;
    QComboBox* buttonBarLocation_;
    QLineEdit* leftMargin_;
    QLineEdit* maxColumns_;
    QLineEdit* history_;
    QCheckBox* cursorPosition_;
    QCheckBox* elapsedTime_;
    QCheckBox* windowSize_;
    QCheckBox* neverSeconds_;
};
