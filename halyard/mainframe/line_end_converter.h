// Turns one received block into text with LF line ends for a capture in
// text mode: CR LF becomes LF, a lone CR stays, and a CR that ends a block
// waits for the next block to learn whether an LF follows.
//
//   LineEndConverter converter;
//   converter.Init(data, length, last);
//   last = converter.Convert();
//   IBuffer* text = converter.GetOutput();
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/containers/buffer.h"

namespace Halyard {

class LineEndConverter {
public:
    // `previousLast`: the last character of the previous block (0 for none).
    void Init(const uint8_t* block, uint32_t length, uint8_t previousLast);
    // Reads the whole block; the last character read (the previous one for
    // an empty block).
    uint8_t Convert();
    // Owned by the converter; valid until the next Init.
    IBuffer* GetOutput() { return m_output.Get(); }

private:
    enum State { kStart = 0, kCopying = 1, kCrPending = 2 };
    void Append(uint8_t c);

    int m_state = kStart;
    const uint8_t* m_source = nullptr;
    uint32_t m_length = 0;
    uint32_t m_position = 0;
    uint8_t m_last = 0;
    VUnknownPointer<VBasicBuffer> m_output;
};

}  // namespace Halyard
