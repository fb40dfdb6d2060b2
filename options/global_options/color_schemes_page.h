// The global Color Schemes page ("Advanced" under "Appearance"): the
// list of colour schemes with Edit, New and Delete, and the window
// transparency sliders.
#pragma once

#include "options/global_options/color_schemes_page_base.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

class GlobalColorSchemesPage : public GlobalColorSchemesPageBase {
    Q_OBJECT
public:
    // `schemeName` is selected first (else "Monochrome").
    GlobalColorSchemesPage(GlobalConfig& config, const char* schemeName, int32_t blinkInterval);

    bool UpdateData() override;

private slots:
    void OnActiveWindowScroll(int value);
    void OnInactiveWindowScroll(int value);

private:
    void BuildForm();
    void AddSchemeItem(const QString& name) override;
    QString GetSelectedSchemeName() const override;
    void RemoveSelectedItem() override;
    void SetCurrentRow(int row) override;
    void EnableDeleteButton(bool enable) override;
    void EnableEditButton(bool enable) override;
    bool IsEditEnabled() const override;

    QListWidget* list_;
    QPushButton* edit_;
    QPushButton* new_;
    QPushButton* delete_;
    QSlider* active_;
    QSlider* inactive_;
    QLabel* activeValue_;
    QLabel* inactiveValue_;
};
