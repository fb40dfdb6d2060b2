// The built-in command keys: per context and command, the default keys as
// stored key values (modifier bits above a virtual-key code). Context 1 is
// the session manager's, context 0 the main window's, whose commands are the
// key-map function codes and whose rows are the default menu accelerators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/keys/key_names.h"

struct AcceleratorKeyRow {
    int context;
    uint32_t command;
    uint32_t key;
};

// Empties `keys`, then appends the key of every row of the context and
// command in table order; true when one matched.
bool GetBuiltinAcceleratorKeys(uint32_t command, std::vector<uint32_t>& keys, int context);
// The context-0 keys of a menu command given by its key-map function name.
bool GetDefaultMenuAccelerators(const char* menuCommand, std::vector<uint32_t>& keys);

// Replaces the table (null: the built-in one) for tests; the old table.
struct AcceleratorKeyTable {
    const AcceleratorKeyRow* rows;
    size_t count;
};
AcceleratorKeyTable SetAcceleratorKeyTable(const AcceleratorKeyTable* table);
