// The logic of the "Map Selected Key" window: which kind of action a key
// holds, the action built from the window's controls, and writing it into
// the edited key map. The toolkit half implements the control getters.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class Keymap;
class QLineEdit;

// The kinds of action, in the order of the category list.
enum KeyFunctionCategory {
    kCategorySendString = 0,
    kCategoryMenu = 1,
    kCategoryScrollBar = 2,
    kCategoryTelnet = 3,
    kCategoryTn3270 = 4,
    kCategoryVt = 5,
    kCategorySsh = 6,
    kCategoryRunScript = 7,
    kCategoryLaunch = 8,
    kCategoryDisable = 9,
    kCategoryCount = 10
};

// The category list's label, as its message.
uint32_t KeyFunctionCategoryMessage(int category);
// The category of a function code; 0 for a code no category holds.
int KeyFunctionCategoryOf(int32_t function);

const uint32_t kMessageSelectExecutable = 0x613800E6u;   // "Select Executable"
const uint32_t kMessageSelectScriptFile = 0x613800E5u;   // "Select Script File"
const uint32_t kMessageAllFilesPattern = 0x61380078u;    // "All Files (%1)"

class SelectedKeyDialogBase : public VDialog {
    Q_OBJECT
public:
    // The map is edited in place and not owned.
    SelectedKeyDialogBase(Keymap& keymap, QWidget* parent);

    // OK changed the key's function or one of its arguments.
    bool IsModified() const { return modified_; }
    int GetCategoryOfKey(uint32_t key);
    // Arguments are left as they were for the function-list categories.
    void GetSelection(int category, int32_t& function, VString& argument, VString& argument2);
    // OK's write into the map; `modified` never goes back to false.
    void ApplyToKeymap(uint32_t key, int category);
    // The VT list's names of F15 and F16 carry their keys' other names.
    static void AppendVtSuffix(int32_t function, VString& text);
    // The open-file dialog for the edit's path, by category.
    static int BrowseForFile(int category, QLineEdit* edit, QWidget* parent);

protected:
    virtual VString GetSendString() = 0;
    virtual VString GetFileName() = 0;
    virtual VString GetApplicationArguments() = 0;
    virtual VString GetScriptArguments() = 0;
    // The function code of the list's current entry; 0 when there is none.
    virtual int32_t GetMenuFunction() = 0;
    virtual int32_t GetScrollBarFunction() = 0;
    virtual int32_t GetTelnetFunction() = 0;
    virtual int32_t GetTn3270Function() = 0;
    virtual int32_t GetVtFunction() = 0;
    virtual int32_t GetSshFunction() = 0;

private:
    Keymap& keymap_;
    bool modified_ = false;
};
