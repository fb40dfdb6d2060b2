// Python lines that more than one test's scripts start with.
#pragma once

namespace twtest {

// echoed(screen, line, shown): a tab is connected before its shell reads
// its terminal, and what is typed in between may be flushed, so the line is
// typed again until `shown` appears; 1 once it did, else 0.
inline const char* kTypedUntilShown = R"(
def echoed(screen, line, shown):
    for attempt in range(6):
        screen.Send(line)
        if screen.WaitForString(shown, 20):
            return 1
    return 0
)";

}  // namespace twtest
