// The hex scrambling in which some configuration values and the old
// login-script lists are stored: a fresh 4-byte key as 8 hex digits, then
// each byte XORed with key[i mod 4] as 2 hex digits. It hides text from a
// glance, nothing more.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

class IBuffer;
class VStringArray;

// Empty for an empty buffer.
VString ScrambleToHexString(const IBuffer& data);
// The text up to its first NUL; an empty text comes back unchanged.
VString UnscrambleHexString(const VString& text);
// The unscrambled bytes followed by one NUL byte.
void UnscrambleToBuffer(const char* text, unsigned length, IBuffer& out);
// The old string-pair lists: an optional kind letter after the hex ('u', 'm',
// 'l'), a flags byte, then pairs of strings.
void UnscrambleStringPairs(const VString& text, uint8_t& flags, VStringArray& first, VStringArray& second);
