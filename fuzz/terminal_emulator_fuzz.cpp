// Host output through the VT-family emulations (see emulator_input.h).
#include "emulator_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kEmulations[] = {"VT100", "VT220", "VT320", "Linux", "Xterm", "other"};
    return RunEmulatorInput(kEmulations, 6, data, size);
}
