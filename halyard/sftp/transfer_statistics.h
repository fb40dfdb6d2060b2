// The closing line of a finished transfer: the time it took, to the
// hundredth of a second (a transfer under a second is not "0 seconds"), and
// the rate over that real time, in bytes or, above 8192 a second, in KB.
#pragma once

#include <cstdint>
#include <string>

namespace Halyard {

struct TransferStatistics {
    std::string seconds;  // "0.35", "12.00"
    uint64_t rate;        // in the unit below
    const char* unit;     // "bytes" or "KB"
};

TransferStatistics MeasureTransfer(uint64_t bytes, uint64_t microseconds);

}  // namespace Halyard
