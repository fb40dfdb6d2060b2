#include "config/model/terminal_option_tables.h"

#include <string.h>
#include <strings.h>

#include <iterator>

#include "config/model/product_identity.h"

namespace {

const EmulationRow kEmulations[] = {
    {"ANSI", 4},  {"Linux", 2},  {"SCOANSI", 3}, {"TN3270", 11}, {"Keepstone", 10}, {"VT100", 1}, {"VT102", 4},
    {"VT220", 5}, {"VT320", 6},  {"WYSE50", 7},  {"WYSE60", 8},  {"Xterm", 9},      {"Dumb", 1},
};

const char* const kKeymapNames[] = {"Custom", "Default", "Linux",  "SCOANSI", "VT100",     "VT220",
                                    "VT320",  "Wyse50",  "Wyse60", "Xterm",   "Keepstone", "TN3270"};

const Tn3270Model kModels[] = {
    {"IBM-3278-2 (24x80)", "IBM-3278-2", 24, 80},
    {"IBM-3278-3 (32x80)", "IBM-3278-3", 32, 80},
    {"IBM-3278-4 (43x80)", "IBM-3278-4", 43, 80},
    {"IBM-3278-5 (27x132)", "IBM-3278-5", 27, 132},
};

struct Tables {
    bool loaded = false;
    std::vector<EmulationRow> emulations;
    std::vector<const char*> keymapNames;
    std::vector<Tn3270Model> models;
};

Tables& ProcessTables()
{
    static Tables tables;
    return tables;
}

// Lookups before the library loaded the tables fill them once, safely
// from any thread.
const Tables& Loaded()
{
    static const bool filled = [] {
        if (!ProcessTables().loaded)
            LoadTerminalOptionTables();
        return true;
    }();
    (void)filled;
    return ProcessTables();
}

}  // namespace

void BuildProductOptionTables(int productId, const GlobalConfig*, std::vector<EmulationRow>& emulations,
                              std::vector<const char*>& keymapNames, std::vector<Tn3270Model>& models)
{
    emulations.clear();
    for (const EmulationRow& row : kEmulations)
        if (productId != 1 || strcmp(row.name, "Keepstone") != 0)
            emulations.push_back(row);
    keymapNames.assign(std::begin(kKeymapNames), std::end(kKeymapNames));
    models.assign(std::begin(kModels), std::end(kModels));
}

void LoadTerminalOptionTables()
{
    Tables& tables = ProcessTables();
    BuildProductOptionTables(GetStoredProductId(), nullptr, tables.emulations, tables.keymapNames, tables.models);
    tables.loaded = true;
}

const std::vector<EmulationRow>& EmulationTable() { return Loaded().emulations; }
const std::vector<const char*>& KeymapNameTable() { return Loaded().keymapNames; }
const std::vector<Tn3270Model>& Tn3270ModelTable() { return Loaded().models; }

const EmulationRow* FindEmulation(const char* name)
{
    for (const EmulationRow& row : EmulationTable())
        if (name && strcasecmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

const Tn3270Model* FindTn3270Model(const char* name)
{
    for (const Tn3270Model& model : Tn3270ModelTable())
        if (name && strcasecmp(model.name, name) == 0)
            return &model;
    return nullptr;
}

const char* DefaultKeymapName(const char* emulation)
{
    const EmulationRow* row = FindEmulation(emulation);
    return KeymapNameTable().at(row ? row->keymapIndex : 1);
}
