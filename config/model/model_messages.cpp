#include "config/model/model_messages.h"

#include "foundation/reports/report_message.h"

VString LoadMessageString(uint32_t code) { return VString(GetMessageText(code).c_str()); }
