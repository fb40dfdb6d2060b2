// A key press as the key maps look it up.
#pragma once

#include <cstdint>

class IKeyInfo;

// The press's virtual key (or character or toolkit key) with the key-map
// modifier bits: Ctrl, Shift, Alt, Meta and the extended-key flag.
uint32_t KeymapKeyFromKeyInfo(const IKeyInfo& key);
