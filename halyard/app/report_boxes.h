// Where the terminal client's reports go: from any thread to message boxes
// on the user-interface thread, without icons; an error repeated for the
// same window shows once, and a reset or aborted connection none.
#pragma once

#include <cstdint>

class MessageBoxDestination;

namespace Halyard {

// The topics the terminal client raises its reports under.
const int32_t kReportTopics[] = {0, 1, 100, 101, 202};

// Gives the destination the terminal client's topics and rules.
void ConfigureReportBoxes(MessageBoxDestination& boxes);

}  // namespace Halyard
