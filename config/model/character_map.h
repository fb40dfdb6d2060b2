// The character translation tables a terminal session may name: "User Font
// Map" (all 256 characters) and "User Line Drawing Map" (the 128 of the DEC
// line-drawing set). A map file is text, one entry a line:
//
//   # box corners drawn with the font's own glyphs
//   0x6a = 0x2518
//   108  = 9484
//
// Each entry maps a character below the table's size to a Unicode code
// point; numbers are decimal or "0x" hexadecimal, "#" starts a comment, and
// characters no entry names map to themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text/vstring.h"

const size_t kFontMapSize = 256;
const size_t kLineDrawingMapSize = 128;
// Larger files are refused unread.
const size_t kMaxCharacterMapFile = 64 * 1024;

// Empty when the session names no table or its file could not be used.
using CharacterMap = std::vector<uint32_t>;

// The table of `size` entries the text describes. False, with the table
// empty and `badLine` the first line (from 1) that is no entry, a source
// outside the table or a target that is no code point (surrogates included).
bool ParseCharacterMap(const std::string& text, size_t size, CharacterMap& table, int& badLine);

// The file's table; false, with the table empty and the reason, when it
// cannot be read, is too large or does not parse.
bool ReadCharacterMapFile(const char* path, size_t size, CharacterMap& table, VString& error);
