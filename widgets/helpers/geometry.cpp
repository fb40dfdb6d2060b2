#include "widgets/helpers/geometry.h"

#include <QRect>
#include <QRectF>

#include <utility>

#include "foundation/text/number_parse.h"
#include "foundation/text/tokenize.h"

VRect::VRect(const QRect& rect)
    : left_(rect.x()), top_(rect.y()), right_(rect.right() + 1), bottom_(rect.bottom() + 1)
{
}

QRect VRect::ToQRect() const
{
    return QRect(QPoint(left_, top_), QPoint(right_ - 1, bottom_ - 1));
}

void VRect::Normalize()
{
    if (left_ > right_)
        std::swap(left_, right_);
    if (top_ > bottom_)
        std::swap(top_, bottom_);
}

VString VIntQuad::ToString() const
{
    VString text;
    text.FormatMessage("%1!d!, %2!d!, %3!d!, %4!d!", fourth, third, second, first);
    return text;
}

void VIntQuad::FromString(const VString& text)
{
    Clear();
    VArray<VString> fields;
    SplitString(text.GetString(), fields, ',');
    int32_t* targets[] = {&fourth, &third, &second, &first};
    for (unsigned i = 0; i < 4 && i < fields.GetCount(); ++i) {
        VString field = fields.GetAt(i);
        field.TrimLeft();
        field.TrimRight();
        int32_t value = 0;
        if (StringToInt32(field.GetString(), &value))
            *targets[i] = value;
    }
}

VMarginData MarginDataFromEdges(double left, double top, double right, double bottom)
{
    return VMarginData(left, right, top, bottom);
}

VMarginData MarginDataFromRect(const VRect& rect)
{
    return MarginDataFromEdges(rect.Left(), rect.Top(), rect.Right(), rect.Bottom());
}

VMarginData MarginDataFromQRectF(const QRectF& rect)
{
    return MarginDataFromEdges(rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height());
}

QRectF MarginDataToQRectF(const VMarginData& m)
{
    return QRectF(m.left, m.top, m.right - m.left, m.bottom - m.top);
}

void NormalizeMarginData(VMarginData& m)
{
    if (m.left > m.right)
        std::swap(m.left, m.right);
    if (m.top > m.bottom)
        std::swap(m.top, m.bottom);
}
