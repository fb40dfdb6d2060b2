// The CRC-32 of the SSH protocol 1.5 packets and key files: the reflected
// polynomial 0xEDB88320, table driven, with neither the initial nor the
// final inversion of the zlib CRC.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SSH1 {

uint32_t Crc32Update(const void* data, size_t length, uint32_t crc);

}  // namespace SSH1
