#include "halyard/sftp/transfer_statistics.h"

#include <cstdio>

namespace Halyard {

TransferStatistics MeasureTransfer(uint64_t bytes, uint64_t microseconds)
{
    TransferStatistics shown;
    char text[32];
    snprintf(text, sizeof text, "%.2f", double(microseconds) / 1e6);
    shown.seconds = text;
    // A time the clock could not tell from nothing counts as a microsecond.
    double perSecond = double(bytes) * 1e6 / double(microseconds ? microseconds : 1);
    uint64_t rate = perSecond >= 1.8e19 ? UINT64_MAX : uint64_t(perSecond);
    bool kilo = rate > 8192;
    shown.rate = kilo ? rate / 1024 : rate;
    shown.unit = kilo ? "KB" : "bytes";
    return shown;
}

}  // namespace Halyard
