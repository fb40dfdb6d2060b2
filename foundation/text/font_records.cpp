// Font and page-margin records.
#include "foundation/text/font_records.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Tenths of a point for a pixel height at 96 pixels per inch, truncated.
int32_t SizeFromHeight(int32_t height)
{
    // Widened before the sign change, because negating the lowest int32_t would overflow in 32
    // bits.
    int64_t pixels = height < 0 ? -(int64_t)height : height;
    // Multiplying first keeps the fraction until the end: 16 pixels give 120 (12 points), 13 give
    // 97 from 97.5.
    return (int32_t)(pixels * 720 / 96);
}

}  // namespace

VLogFont::VLogFont(const char* faceName)
{
    Set(0, 0, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 1, faceName);
}

VLogFont::VLogFont(int pixelHeight, const char* faceName)
{
    Set(0, -pixelHeight, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 1, faceName);
    // Must follow Set, which stores the 0 passed as the size. A pixelHeight of 16 ends with
    // lfHeight -16 and size 120.
    size = SizeFromHeight(pixelHeight);
}

VLogFont::VLogFont(const VLogFont& other) : LOGFONTA(), size(0)
{
    *this = other;
}

void VLogFont::SetFaceName(const char* faceName)
{
    // Clearing the whole field first leaves zeros after the name, so no old bytes remain in the
    // record. The source must not be this object's own lfFaceName, which would be wiped before it
    // is read. A null name leaves the field empty, and one of 32 or more characters fills it with
    // no terminator.
    memset(lfFaceName, 0, sizeof(lfFaceName));
    if (faceName)
        memcpy(lfFaceName, faceName, strnlen(faceName, sizeof(lfFaceName)));
}

void VLogFont::Set(int32_t pointSize, int32_t height, int32_t width, int32_t escapement,
                   int32_t orientation, int32_t weight, uint8_t italic, uint8_t underline,
                   uint8_t strikeOut, uint8_t charSet, uint8_t outPrecision,
                   uint8_t clipPrecision, uint8_t quality, uint8_t pitchAndFamily,
                   const char* faceName)
{
    size = pointSize;
    lfHeight = height;
    lfWidth = width;
    lfEscapement = escapement;
    lfOrientation = orientation;
    lfWeight = weight;
    lfItalic = italic;
    lfUnderline = underline;
    lfStrikeOut = strikeOut;
    lfCharSet = charSet;
    lfOutPrecision = outPrecision;
    lfClipPrecision = clipPrecision;
    lfQuality = quality;
    lfPitchAndFamily = pitchAndFamily;
    SetFaceName(faceName);
}

void VLogFont::SetFromLogFont(const LOGFONTA& font)
{
    // The face name of a LOGFONTA need not be terminated.
    char face[LF_FACESIZE + 1];
    // The extra byte holds a terminator even when all LF_FACESIZE characters are in use.
    memcpy(face, font.lfFaceName, LF_FACESIZE);
    face[LF_FACESIZE] = 0;
    // A LOGFONTA has no size field, so it is derived from the height; the sign of the height does
    // not matter.
    Set(SizeFromHeight(font.lfHeight), font.lfHeight, font.lfWidth, font.lfEscapement,
        font.lfOrientation, font.lfWeight, font.lfItalic, font.lfUnderline, font.lfStrikeOut,
        font.lfCharSet, font.lfOutPrecision, font.lfClipPrecision, font.lfQuality,
        font.lfPitchAndFamily, face);
}

VLogFont& VLogFont::operator=(const VLogFont& other)
{
    // The guard is required, not just a shortcut: on self-assignment SetFaceName would clear the
    // name it is about to copy.
    if (this != &other) {
        // Copies the face field whole; the SetFaceName call below then rewrites it with zeros
        // after the name.
        LOGFONTA::operator=(other);
        size = other.size;
        SetFaceName(other.lfFaceName);  // bytes after a terminator are not copied
    }
    return *this;
}

bool VLogFont::operator!=(const VLogFont& other) const
{
    // The face is compared with a bound because a full-length name has no terminator, and bytes
    // after a terminator do not count.
    return size != other.size || lfHeight != other.lfHeight || lfWidth != other.lfWidth ||
           lfEscapement != other.lfEscapement || lfOrientation != other.lfOrientation ||
           lfWeight != other.lfWeight || lfItalic != other.lfItalic ||
           lfUnderline != other.lfUnderline || lfStrikeOut != other.lfStrikeOut ||
           lfCharSet != other.lfCharSet || lfOutPrecision != other.lfOutPrecision ||
           lfClipPrecision != other.lfClipPrecision || lfQuality != other.lfQuality ||
           lfPitchAndFamily != other.lfPitchAndFamily ||
           strncmp(lfFaceName, other.lfFaceName, LF_FACESIZE) != 0;
}

VMarginData::VMarginData() : left(0), right(0), top(0), bottom(0) {}

VMarginData::VMarginData(double l, double r, double t, double b)
    : left(l), right(r), top(t), bottom(b)
{
}

VMarginData& VMarginData::operator=(const VMarginData& other)
{
    left = other.left;
    right = other.right;
    top = other.top;
    bottom = other.bottom;
    return *this;
}

bool VMarginData::operator!=(const VMarginData& other) const
{
    // Negated equality rather than a chain of !=; -0.0 and 0.0 count as equal.
    return !(left == other.left && right == other.right && top == other.top &&
             bottom == other.bottom);
}
