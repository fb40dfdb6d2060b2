// The built-in command keys: per context and command, the default keys as
// stored key values (modifier bits above a virtual-key code). Context 1 is
// the session manager's, context 0 the main window's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

const uint32_t kKeyAlt = 0x10000000u;
const uint32_t kKeyCtrl = 0x04000000u;
const uint32_t kKeyShift = 0x08000000u;
const uint32_t kKeyExtended = 0x02000000u;
const uint32_t kKeyMeta = 0x40000000u;
const uint32_t kKeyModifierMask = 0x5E000000u;

struct AcceleratorKeyRow {
    int context;
    uint32_t command;
    uint32_t key;
};

// Empties `keys`, then appends the key of every row of the context and
// command in table order; true when one matched.
bool GetBuiltinAcceleratorKeys(uint32_t command, std::vector<uint32_t>& keys, int context);

// Replaces the table (null: the built-in one) for tests; the old table.
struct AcceleratorKeyTable {
    const AcceleratorKeyRow* rows;
    size_t count;
};
AcceleratorKeyTable SetAcceleratorKeyTable(const AcceleratorKeyTable* table);
