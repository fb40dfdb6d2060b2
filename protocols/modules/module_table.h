// The protocol modules linked into the programs, found by protocol name,
// and the resolver through which the registry fills an entry from its row.
#pragma once

#include <cstdint>

#include "config/model/protocol_registry.h"
#include "foundation/reports/report_message.h"

using RegisterModuleFn = bool (*)(void* context, ProtocolModuleEntry& entry, VReportMessageParams& error);
using UnregisterModuleFn = void (*)();

struct ProtocolModuleRow {
    const char* protocolName;   // compared exactly
    RegisterModuleFn registerModule;
    UnregisterModuleFn unregisterModule;   // may be null
};

// Ended by a row with a null name. Holds only the modules that are built;
// any other name resolves to "The DLL does not exist." and is passed over.
extern const ProtocolModuleRow ProtocolModuleTable[];

const ProtocolModuleRow* FindProtocolModuleRow(const char* protocolName);

// The ProtocolModuleResolver of the registry: 0 when the row's register
// function filled the entry; 0x61370003 for a name without a row;
// 0xE1370005 when the register function threw; otherwise the failure
// code, with its record in `error`.
uint32_t ResolveProtocolModule(ProtocolModuleEntry& entry, VReportMessageParams& error);

const uint32_t kMsgModuleRegisterException = 0xE1370005;

// The terminal client gives its stream factories once at start-up, before
// the registry is filled; a registered entry then carries the factory of
// its protocol name. The other programs give none.
using StreamFactoryLookup = CreateStreamFn (*)(const char* protocolName);
void SetStreamFactoryLookup(StreamFactoryLookup lookup);

// The graphical programs give their protocols' windows the same way, once at
// start-up; a registered entry is then handed to the filler for its editors
// and pages. The console tool gives none, and its entries carry no window.
using ModuleWindowsFiller = void (*)(ProtocolModuleEntry& entry);
void SetModuleWindowsFiller(ModuleWindowsFiller filler);

// The file clients' start: their protocol modules (product 6, from the
// modules folder, with the terminal client's beside it) and the engine
// connections that speak them; false with the reason in `error`. A null
// reporter shows nothing (the console tool).
bool LoadFileClientModules(VReportMessageParams& error, ProtocolModuleReporter reporter = nullptr);
