// The terminal's option tables: the emulations with the key map each one
// starts from, the key-map names, and the TN3270 screen models.
#pragma once

#include <vector>

class GlobalConfig;

struct EmulationRow {
    const char* name;
    int keymapIndex;   // into the key-map names
};

struct Tn3270Model {
    const char* displayName;
    const char* name;
    int rows;
    int columns;
};

// The tables as the product offers them: the Keepstone emulation is not
// offered by product 1. The global configuration is not read.
void BuildProductOptionTables(int productId, const GlobalConfig* global, std::vector<EmulationRow>& emulations,
                              std::vector<const char*>& keymapNames, std::vector<Tn3270Model>& models);

// Fills the process-wide tables for the running product; called once when
// the configuration library starts. Out-of-range access through at()
// throws std::out_of_range.
void LoadTerminalOptionTables();
const std::vector<EmulationRow>& EmulationTable();
const std::vector<const char*>& KeymapNameTable();
const std::vector<Tn3270Model>& Tn3270ModelTable();

// Without regard to case; null when none.
const EmulationRow* FindEmulation(const char* name);
const Tn3270Model* FindTn3270Model(const char* name);
// The emulation's default key map; "Default" for an unknown emulation.
const char* DefaultKeymapName(const char* emulation);
