/*
 * Looks up default keys in a flat table of context, command and key. Both lookups read g_table,
 * which starts as the built-in rows and can be exchanged through SetAcceleratorKeyTable. A menu
 * command given by name is first turned into its function code and then looked up in context 0.
 */
#include "config/keys/accelerator_keys.h"

#include "config/keys/keymap_functions.h"

namespace {

const uint32_t kVkTab = 9;
const uint32_t kVkReturn = 13;
const uint32_t kVkF2 = 113;
const uint32_t kVkF3 = 114;
const uint32_t kVkF4 = 115;

// A letter's or digit's virtual-key code equals its ASCII code, but for capitals only: 'A' is 65,
// while 'a' would be 97, the code of keypad 1.
uint32_t Letter(char c) { return uint32_t(c); }

// The same key may stand in both contexts with different commands: Alt+C is command 0 in context 1
// and command 18 in context 0. Command numbers repeat only across contexts, so a row is found by
// both. Rows need not be sorted, and the numbers in context 0 must agree with the codes
// MenuCommandFromName returns.
const AcceleratorKeyRow kBuiltinRows[] = {
    {1, 0, kKeyAlt | Letter('C')},
    {1, 1, kKeyAlt | Letter('Q')},
    {1, 2, kKeyAlt | Letter('N')},
    {1, 3, kKeyAlt | kVkReturn},
    {1, 4, kKeyCtrl | kKeyAlt | Letter('F')},
    {1, 5, kKeyCtrl | kKeyAlt | Letter('E')},
    {1, 6, kKeyAlt | Letter('B')},
    {1, 7, kKeyCtrl | Letter('F')},
    {1, 8, kVkF3},
    {1, 9, kVkF2},
    {1, 10, kKeyAlt | Letter('A')},
    {1, 11, kKeyAlt | kKeyShift | Letter('T')},
    {1, 12, kKeyAlt | Letter('X')},
    {1, 13, kKeyCtrl | kKeyAlt | Letter('W')},
    // The main window's menu commands by their key-map function codes.
    {0, 18, kKeyAlt | Letter('C')},                 // MENU_CONNECT
    {0, 19, kKeyAlt | kKeyShift | Letter('L')},     // MENU_CONNECT_LOCAL_SHELL
    {0, 17, kKeyAlt | Letter('N')},                 // MENU_NEW_WINDOW
    {0, 23, kVkReturn},                             // MENU_RECONNECT
    {0, 24, kKeyAlt | Letter('A')},                 // MENU_RECONNECT_ALL
    {0, 44, kKeyAlt | Letter('G')},                 // MENU_GOTO_COMMAND_SESSION_WINDOW
    {0, 45, kKeyAlt | Letter('M')},                 // MENU_GOTO_SESSION_MANAGER
    {0, 46, kKeyAlt | Letter('R')},                 // MENU_GOTO_CONNECT_BAR
    {0, 20, kKeyAlt | Letter('Q')},                 // MENU_QUICK_CONNECT
    {0, 52, kKeyAlt | Letter('U')},                 // MENU_TOGGLE_MENU_BAR
    {0, 64, kKeyAlt | kVkReturn},                   // MENU_TOGGLE_FULL_SCREEN
    {0, 67, kKeyCtrl | kKeyShift | Letter('S')},    // MENU_TOGGLE_SEND_COMMANDS_TO_ALL_SESSIONS
    {0, 68, kKeyCtrl | kKeyShift | Letter('I')},    // MENU_TOGGLE_SEND_CHARACTERS_IMMEDIATELY
    {0, 82, kKeyAlt | Letter('B')},                 // MENU_TAB_NEW
    {0, 88, kKeyAlt | Letter('P')},                 // MENU_TAB_NEW_SFTP
    {0, 90, kKeyCtrl | kVkTab},                     // MENU_TAB_NEXT
    {0, 91, kKeyCtrl | kKeyShift | kVkTab},         // MENU_TAB_PREV
    {0, 92, kKeyCtrl | kVkF4},                      // MENU_TAB_CLOSE
    {0, 96, kKeyAlt | Letter('1')},  {0, 97, kKeyAlt | Letter('2')},  {0, 98, kKeyAlt | Letter('3')},
    {0, 99, kKeyAlt | Letter('4')}, {0, 100, kKeyAlt | Letter('5')}, {0, 101, kKeyAlt | Letter('6')},
    {0, 102, kKeyAlt | Letter('7')}, {0, 103, kKeyAlt | Letter('8')}, {0, 104, kKeyAlt | Letter('9')},
    {0, 105, kKeyAlt | Letter('0')},                // MENU_TAB_1 to MENU_TAB_10
};

AcceleratorKeyTable g_table = {kBuiltinRows, sizeof kBuiltinRows / sizeof kBuiltinRows[0]};

}  // namespace

bool GetBuiltinAcceleratorKeys(uint32_t command, std::vector<uint32_t>& keys, int context)
{
    keys.clear();
    // The scan does not stop at the first match, so a command may have several rows and gets its
    // keys in their order.
    for (size_t i = 0; i < g_table.count; ++i)
        if (g_table.rows[i].context == context && g_table.rows[i].command == command)
            keys.push_back(g_table.rows[i].key);
    return !keys.empty();
}

bool GetDefaultMenuAccelerators(const char* menuCommand, std::vector<uint32_t>& keys)
{
    int command = MenuCommandFromName(menuCommand);
    // Caught before the cast, which would turn -1 into 4294967295. The list is emptied here too,
    // so an unknown name looks the same to the caller as a command without keys.
    if (command < 0) {
        keys.clear();
        return false;
    }
    return GetBuiltinAcceleratorKeys(uint32_t(command), keys, 0);
}

AcceleratorKeyTable SetAcceleratorKeyTable(const AcceleratorKeyTable* table)
{
    AcceleratorKeyTable old = g_table;
    // Only the pointer and the count are copied: the caller's rows must live as long as they are
    // installed. To restore a table, pass the address of the returned one.
    g_table = table != nullptr ? *table : AcceleratorKeyTable{kBuiltinRows, sizeof kBuiltinRows / sizeof kBuiltinRows[0]};
    return old;
}
