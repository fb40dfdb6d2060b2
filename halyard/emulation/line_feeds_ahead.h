// How many line feeds the received bytes hold before the first escape
// sequence other than a colour change: the rows jump scroll may scroll at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Halyard {

// `mask` is 0x7F where the 8th bit is stripped; `csi8` whether 0x9B starts a
// control sequence.
int CountLineFeedsAhead(const uint8_t* data, size_t length, uint8_t mask, bool csi8);

}  // namespace Halyard
