// The "Map Selected Key" window: one key combination and the action it is
// given, one page per kind of action over a shared set of controls. Each
// page keeps what was typed on it while another is shown; OK reads the page
// of the chosen kind only.
#pragma once

#include <cstdint>
#include <set>

#include "foundation/text/vstring.h"
#include "options/keymaps/selected_key_base.h"

class GlobalConfig;
class Keymap;
class QComboBox;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// Controls a kind's page shows.
const int kShowNothing = 0x01;
const int kShowFunctionList = 0x02;
const int kShowParameterEdit = 0x04;
const int kShowBrowse = 0x08;
const int kShowArguments = 0x10;
const int kShowOctalHint = 0x20;

// The notice of a mapping that equals the emulation's own.
const uint32_t kMessageMappingIsDefault = 0x6138011Cu;

class SelectedKeyDialog : public SelectedKeyDialogBase {
    Q_OBJECT
public:
    // `defaults` (the emulation's built-in map) may be null; neither map
    // nor the configuration is owned.
    SelectedKeyDialog(uint32_t key, GlobalConfig* global, Keymap& keymap, Keymap* defaults, QWidget* parent);

    static int VisibilityOfKind(int kind);

public slots:
    void OnFunctionChanged(int index);
    void OnOK() override;
    void OnBrowse();

protected:
    void showEvent(QShowEvent* event) override;
    VString GetSendString() override;
    VString GetFileName() override;
    VString GetApplicationArguments() override;
    VString GetScriptArguments() override;
    int32_t GetMenuFunction() override { return CurrentFunction(); }
    int32_t GetScrollBarFunction() override { return CurrentFunction(); }
    int32_t GetTelnetFunction() override { return CurrentFunction(); }
    int32_t GetTn3270Function() override { return CurrentFunction(); }
    int32_t GetVtFunction() override { return CurrentFunction(); }
    int32_t GetSshFunction() override { return CurrentFunction(); }

private:
    struct PageRecord {
        int32_t function = -1;
        VString first;
        VString second;
    };

    void BuildForm();
    // The kind's page, as if entered for the first time.
    void ShowKind(int kind);
    // Shows (enter) or stores (leave) the kind's page.
    void HandlePage(int kind, bool enter);
    void FillFunctionList(int kind, int32_t current);
    int32_t CurrentFunction() const;
    bool IsDefaultMapping(int32_t function, const VString& argument, const VString& argument2);

    uint32_t key_;
    GlobalConfig* global_;
    Keymap& keymap_;
    Keymap* defaults_;
    PageRecord pages_[kCategoryCount];
    std::set<int32_t> excludedMenuCodes_;
    int currentKind_ = -1;
    bool sized_ = false;

    QLabel* m_combination;
    QComboBox* m_kinds;
    QLabel* m_parameterLabel;
    QHBoxLayout* m_parameterRow;
    QComboBox* m_functions = nullptr;
    QLineEdit* m_parameter;
    QPushButton* m_browse;
    QLabel* m_argumentsLabel;
    QLineEdit* m_arguments;
    QLabel* m_octalHint;
    QDialogButtonBox* m_buttons;
};

// 1 for OK, with `modified` true when the key's function or an argument
// changed; 2 for Cancel, `modified` untouched.
int RunSelectedKeyDialog(uint32_t key, GlobalConfig* global, Keymap* keymap, Keymap* defaults, bool& modified,
                         QWidget* parent);
