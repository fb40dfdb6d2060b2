// Host output through the dumb terminal (see emulator_input.h).
#include "emulator_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kEmulations[] = {"Dumb"};
    return RunEmulatorInput(kEmulations, 1, data, size);
}
