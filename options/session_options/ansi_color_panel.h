// The panel that edits a table of sixteen ANSI colours (the eight normal
// ones, then the eight bold ones), embedded in the session's and in the
// global ANSI colour page. It edits a working copy and writes the table it
// was given only in UpdateData.
#pragma once

#include <cstdint>

#include "config/profile_values.h"
#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QGroupBox;
class QPushButton;
class QToolButton;

const int kAnsiColorCount = 16;

class AnsiColorPluginBase : public VPluginDialog {
    Q_OBJECT
public:
    // `global` gives the chooser's custom colours (null: the process's).
    AnsiColorPluginBase(QWidget* owner, GlobalConfig* global, CustomColors* target);

    virtual void EnableControls(bool enable) = 0;
    virtual void UpdateNormalButton(int index) = 0;
    virtual void UpdateBoldButton(int index) = 0;
    // Index 0-15.
    virtual void SetColor(int index, uint32_t color) = 0;
    // The working colours into the target table.
    bool UpdateData() override;

    uint32_t Color(int index) const { return colors_.colors[index]; }

protected:
    // Opens the chooser on the colour of the index and takes the result.
    void ChooseColorFor(int index);
    void RestoreDefaults(int first);
    void StoreColor(int index, uint32_t color) { colors_.colors[index] = color; }

private:
    CustomColors colors_;
    CustomColors* target_;
    GlobalConfig* global_;
};

class AnsiColorPlugin : public AnsiColorPluginBase {
    Q_OBJECT
public:
    AnsiColorPlugin(QWidget* owner, GlobalConfig* global, CustomColors* target);

    void EnableControls(bool enable) override;
    void UpdateNormalButton(int index) override;
    void UpdateBoldButton(int index) override;
    void SetColor(int index, uint32_t color) override;

private slots:
    void OnButtonColor();
    void OnSetNormalDefaults();
    void OnSetBoldDefaults();

private:
    void UpdateButton(int index);

    QToolButton* buttons_[kAnsiColorCount];
    QPushButton* normalDefault_;
    QPushButton* boldDefault_;
};
