// Font and page-margin records kept in the configuration as binary values.
#pragma once

#include <stdint.h>

#include "foundation/base/platform_types.h"

// LOGFONTA followed by the size in tenths of a point; 64 bytes.
struct VLogFont : public LOGFONTA {
    int32_t size;

    // Zero metrics, weight 400, character set 1, pitch and family 1.
    explicit VLogFont(const char* faceName);
    // Height -pixelHeight; size from the pixel height at 96 pixels per inch.
    VLogFont(int pixelHeight, const char* faceName);
    VLogFont(const VLogFont& other);

    void Set(int32_t size, int32_t height, int32_t width, int32_t escapement,
             int32_t orientation, int32_t weight, uint8_t italic, uint8_t underline,
             uint8_t strikeOut, uint8_t charSet, uint8_t outPrecision,
             uint8_t clipPrecision, uint8_t quality, uint8_t pitchAndFamily,
             const char* faceName);
    // Takes the fourteen fields; the size follows from the height.
    void SetFromLogFont(const LOGFONTA& font);

    VLogFont& operator=(const VLogFont& other);
    // Face names compare as text over at most 32 characters.
    bool operator!=(const VLogFont& other) const;

private:
    void SetFaceName(const char* faceName);
};

static_assert(sizeof(VLogFont) == 64, "VLogFont must keep its 64-byte layout");

// Four page margins in inches, in the print settings' order.
struct VMarginData {
    double left;
    double right;
    double top;
    double bottom;

    VMarginData();
    VMarginData(double left, double right, double top, double bottom);
    VMarginData(const VMarginData& other) = default;

    VMarginData& operator=(const VMarginData& other);
    // A NaN margin always differs.
    bool operator!=(const VMarginData& other) const;
};

static_assert(sizeof(VMarginData) == 32, "VMarginData must keep its 32-byte layout");
