#include "widgets/helpers/text_elide.h"

#include <QFontMetrics>
#include <QWidget>

#include <vector>

#include "widgets/helpers/geometry.h"
#include "widgets/helpers/string_bridges.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Each component keeps the separator that ends it; a leading "\" or "\\"
// stays with the first one.
std::vector<VString> SplitComponents(const VString& text, bool& network)
{
    std::vector<VString> parts;
    const char* s = text.GetString();
    int length = text.GetLength();
    int start = 0;
    int i = 0;
    network = length >= 2 && s[0] == '\\' && s[1] == '\\';
    if (network)
        i = 2;
    else if (length >= 1 && s[0] == '\\')
        i = 1;
    for (; i < length; ++i) {
        if (IsSeparator(s[i])) {
            parts.push_back(text.Mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < length)
        parts.push_back(text.Mid(start));
    return parts;
}

VString Join(const std::vector<VString>& parts)
{
    VString joined;
    for (const VString& part : parts)
        joined += part;
    return joined;
}

VString Ellipsis(const VString& endingOf)
{
    VString text("...");
    if (!endingOf.IsEmpty())
        text += endingOf.Right(1);
    return text;
}

}  // namespace

int MeasureTextWidth(QWidget* widget, const VString& text)
{
    return QFontMetrics(widget->font()).horizontalAdvance(ToQString(text));
}

VString ElideTextForWidget(QWidget* widget, const VString& text)
{
    return ElideTextToRect(widget, VRect(0, 0, widget->width(), widget->height()), text);
}

VString ElideTextToRect(QWidget* widget, const VRect& rect, const VString& text)
{
    const int width = rect.Width();
    auto fits = [&](const VString& t) { return MeasureTextWidth(widget, t) <= width; };
    if (fits(text))
        return text;

    bool network = false;
    std::vector<VString> parts = SplitComponents(text, network);
    if (network && parts.size() >= 2) {
        // The share's drive ("c:", before its own separator) stays with the server.
        VString second = parts[1];
        if (!second.IsEmpty() && IsSeparator(second[second.GetLength() - 1]))
            second = second.Left(second.GetLength() - 1);
        if (!second.IsEmpty() && second[second.GetLength() - 1] == ':') {
            parts[0] += parts[1];
            parts.erase(parts.begin() + 1);
        }
    }
    if (parts.size() > 3)
        parts[2] = Ellipsis(parts[2]);
    VString result = Join(parts);
    while (parts.size() >= 5 && !fits(result)) {
        parts[2] = Ellipsis(parts[3]);
        parts.erase(parts.begin() + 3);
        result = Join(parts);
    }
    if (fits(result))
        return result;
    if (parts.size() == 4) {
        parts[1] = Ellipsis(parts[2]);
        parts.erase(parts.begin() + 2);
        result = Join(parts);
        if (fits(result))
            return result;
    }
    if (parts.size() == 3) {
        parts.erase(parts.begin());
        result = Join(parts);
        if (fits(result))
            return result;
    }
    if (parts.size() == 2)
        result = parts[1];
    return result;
}
