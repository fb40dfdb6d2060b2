// The serial devices offered in the port lists: "ttyS*" and "ttyUSB*"
// entries of the device folder, in the order the system lists them.
#pragma once

#include "foundation/text/string_array.h"

// Fills `ports` with "<folder>/<name>"; a folder that cannot be read gives
// /dev/ttyS0 to /dev/ttyS3.
void EnumerateSerialPorts(VStringArray& ports);

// The folder listed instead of "/dev" (null: "/dev"), for tests.
void SetSerialDeviceFolder(const char* folder);
