// How most targets cut their input into messages; the tests that replay a
// target's regression inputs cut them the same way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace fuzz {

// Calls each(bytes, length) for every message of the input: a 2-byte
// big-endian length, then that many bytes (fewer at the end).
inline void Messages(const uint8_t* data, size_t size, const std::function<void(const uint8_t*, size_t)>& each)
{
    for (size_t at = 0; at + 2 <= size;) {
        size_t length = std::min(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
        at += 2;
        each(data + at, length);
        at += length;
    }
}

// The messages of the input, in order, for a harness that reads the first
// one as its options.
inline std::vector<std::pair<const uint8_t*, size_t>> MessageList(const uint8_t* data, size_t size)
{
    std::vector<std::pair<const uint8_t*, size_t>> messages;
    Messages(data, size, [&](const uint8_t* bytes, size_t length) { messages.push_back({bytes, length}); });
    return messages;
}

}  // namespace fuzz
