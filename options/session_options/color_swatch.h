// The small colour pictures the colour buttons carry.
#pragma once

#include <cstdint>

#include <QIcon>

// `size` square pixels of the colour (0x00BBGGRR); `framed` adds a black
// line one pixel wide around the first size-1 by size-1 pixels.
QIcon ColorSwatchIcon(uint32_t colorRef, int size, bool framed);
