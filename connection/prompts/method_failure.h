// What the method prompts share around their dialogs: the previous
// failure shown before a method is tried again, and the answer to a
// dialog that was left.
#pragma once

#include <QString>

#include "connection/config/ssh2_config_interfaces.h"
#include "foundation/reports/report_message.h"

class OpenDialogSlot;

// On the terminal the message is printed when `print`, as a warning of the
// run when prompting is off; otherwise the failure dialog asks (registered
// in `slot` when given). False when the user chose to skip the method.
bool ShowMethodFailure(IAuthenticationConfig* config, VReportMessageParams& status, const QString& title,
                       const char* method, bool print, OpenDialogSlot* slot);

// A dialog left without OK: Skip gives the method up, anything else the
// whole login.
template <class Sink>
void SkipOrCancel(bool skipPressed, Sink* sink)
{
    if (skipPressed)
        sink->Continue();
    else
        sink->Cancel();
}
