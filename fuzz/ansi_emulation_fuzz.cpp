// Host output through the ANSI and SCO ANSI emulations (see emulator_input.h).
#include "emulator_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kEmulations[] = {"ANSI", "SCOANSI"};
    return RunEmulatorInput(kEmulations, 2, data, size);
}
