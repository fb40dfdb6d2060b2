/*
 * Looks up default command keys by scanning a small table linearly for context and command. The
 * table in use is a file-wide variable that tests can swap, without any locking.
 */
#include "config/model/accelerator_keys.h"

namespace {

const uint32_t kVkReturn = 13;
const uint32_t kVkF2 = 113;
const uint32_t kVkF3 = 114;

uint32_t Letter(char c) { return uint32_t(c); }

// A key may recur across contexts: Alt+N is command 2 in context 1 and command 17 in context 0.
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
    {0, 17, kKeyAlt | Letter('N')},
};

// Holds a pointer to the rows, not a copy, so a replacement's rows must outlive its use.
AcceleratorKeyTable g_table = {kBuiltinRows, sizeof kBuiltinRows / sizeof kBuiltinRows[0]};

}  // namespace

bool GetBuiltinAcceleratorKeys(uint32_t command, std::vector<uint32_t>& keys, int context)
{
    keys.clear();
    // For command 0 in context 1 this yields 0x10000000 | 0x43 = 0x10000043, Alt+C.
    for (size_t i = 0; i < g_table.count; ++i)
        if (g_table.rows[i].context == context && g_table.rows[i].command == command)
            keys.push_back(g_table.rows[i].key);
    return !keys.empty();
}

AcceleratorKeyTable SetAcceleratorKeyTable(const AcceleratorKeyTable* table)
{
    AcceleratorKeyTable old = g_table;
    g_table = table != nullptr ? *table : AcceleratorKeyTable{kBuiltinRows, sizeof kBuiltinRows / sizeof kBuiltinRows[0]};
    return old;
}
