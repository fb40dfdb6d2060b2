// Small Win32-shaped types whose byte layouts are kept on every platform.
#pragma once

#include <cstdint>

// Interface identifier: 32-bit, two 16-bit numbers and eight bytes (16 bytes in all).
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

static_assert(sizeof(GUID) == 16, "GUID must keep its 16-byte layout");

// 100-nanosecond ticks since 1601-01-01 UTC, low half first.
struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

static_assert(sizeof(FILETIME) == 8, "FILETIME must keep its 8-byte layout");

// Font description with the fields of the Win32 record; 60 bytes.
const int LF_FACESIZE = 32;

struct LOGFONTA {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];  // zero-padded; unterminated when full
};

static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA must keep its 60-byte layout");
