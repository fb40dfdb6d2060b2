// Texts of the message table the model shows as labels and list items.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

const uint32_t kMsgModuleNotFound = 0x61370003;      // silent
const uint32_t kMsgExitApplication = 0xE1370007;     // the user chose to end the program
const uint32_t kMsgNoProtocolModules = 0xE1370008;
const uint32_t kMsgProtocolModuleFailed = 0xE1370009;
const uint32_t kMsgProtocolNotSupported = 0xE137000B;
const uint32_t kMsgMonochrome = 0x61370063;
const uint32_t kMsgDefaultBar = 0x6137006D;
const uint32_t kMsgUseCurrent = 0x6137006E;
const uint32_t kMsgNoneItem = 0x6137006F;

// The one-line text of the code, without its final line end.
VString LoadMessageString(uint32_t code);
