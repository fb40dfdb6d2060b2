// Rectangles, four-number records and page margins as the stored settings
// hold them.
#pragma once

#include <cstdint>

#include "foundation/text/font_records.h"
#include "foundation/text/vstring.h"

class QRect;
class QRectF;

// Right and bottom exclusive.
class VRect {
public:
    VRect() = default;
    VRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : left_(left), top_(top), right_(right), bottom_(bottom) {}
    explicit VRect(const QRect& rect);
    QRect ToQRect() const;

    int32_t Left() const { return left_; }
    int32_t Top() const { return top_; }
    int32_t Right() const { return right_; }
    int32_t Bottom() const { return bottom_; }
    void SetLeft(int32_t v) { left_ = v; }
    void SetTop(int32_t v) { top_ = v; }
    void SetRight(int32_t v) { right_ = v; }
    void SetBottom(int32_t v) { bottom_ = v; }
    int32_t Width() const { return right_ - left_; }
    int32_t Height() const { return bottom_ - top_; }
    void Normalize();

private:
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t right_ = 0;
    int32_t bottom_ = 0;
};

// Four numbers stored as text, last one first: "4, 3, 2, 1".
struct VIntQuad {
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
    int32_t fourth = 0;

    void Clear() { first = second = third = fourth = 0; }
    void Set(int32_t a, int32_t b, int32_t c, int32_t d) { first = a; second = b; third = c; fourth = d; }
    VString ToString() const;
    // Missing fields and fields that are not strict decimals stay 0.
    void FromString(const VString& text);
};

// VMarginData used as a rectangle of doubles: left, top, right, bottom.
VMarginData MarginDataFromEdges(double left, double top, double right, double bottom);
VMarginData MarginDataFromRect(const VRect& rect);
VMarginData MarginDataFromQRectF(const QRectF& rect);
QRectF MarginDataToQRectF(const VMarginData& margins);
inline double MarginDataWidth(const VMarginData& m) { return m.right - m.left; }
inline double MarginDataHeight(const VMarginData& m) { return m.bottom - m.top; }
void NormalizeMarginData(VMarginData& margins);
