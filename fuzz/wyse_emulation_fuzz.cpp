// Host output through the Wyse 50 and Wyse 60 emulations, whose arguments are raw bytes (see emulator_input.h).
#include "emulator_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kEmulations[] = {"WYSE50", "WYSE60"};
    return RunEmulatorInput(kEmulations, 2, data, size);
}
