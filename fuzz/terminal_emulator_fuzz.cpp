// Host output through the VT-family emulations (see emulator_input.h).
#include "emulator_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunEmulatorInput(emulator_fuzz::kVtFamily, emulator_fuzz::kVtFamilyCount, data, size);
}
