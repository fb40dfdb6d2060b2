#include "widgets/helpers/font_conversion.h"

#include <QFontMetrics>
#include <QFontMetricsF>

#include <cmath>

#include "foundation/text/istring.h"
#include "widgets/helpers/string_bridges.h"

namespace {

void BuiltInDefaultFont(IString* faceName, int* pixelHeight)
{
    faceName->AssignNarrow("DejaVu Sans Mono", kStringNormal);
    *pixelHeight = 16;
}

QFont BuildFont(const VLogFont& logFont)
{
    char face[LF_FACESIZE + 1] = {};
    for (int i = 0; i < LF_FACESIZE && logFont.lfFaceName[i] != '\0'; ++i)
        face[i] = logFont.lfFaceName[i];
    QFont font(ToQString(VString(face)));
    font.setPointSize(logFont.size / 10);
    font.setItalic(logFont.lfItalic != 0);
    int weight = logFont.lfWeight;
    font.setWeight(weight >= 700 && weight <= 750 ? QFont::Bold : (weight + 5) / 10);
    font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    return font;
}

bool MeasuresSpace(const QFont& font)
{
    return QFontMetrics(font).horizontalAdvance(QLatin1Char(' ')) > 0;
}

}  // namespace

DefaultFontHookFunction DefaultFontHook = BuiltInDefaultFont;

void QFontToLogFont(VLogFont& out, const QFont& font)
{
    VString family;
    AssignVStringFromQString(family, font.family());
    out = VLogFont(family.GetString());
    out.size = (int32_t)(font.pointSizeF() * 10);
    out.lfHeight = -(out.size * 96) / 720;
    out.lfWidth = (int32_t)std::ceil(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    out.lfItalic = font.italic() ? 1 : 0;
    out.lfWeight = font.weight() * 10;
    out.lfCharSet = 0;
}

QFont LogFontToQFont(const VLogFont& logFont)
{
    QFont font = BuildFont(logFont);
    if (MeasuresSpace(font)) {
        font.setStretch(100);
        return font;
    }
    if (DefaultFontHook == nullptr)
        return font;
    VStringI face;
    int pixels = 0;
    DefaultFontHook(&face, &pixels);
    // The default is not measured again: an unusable default would recurse.
    QFont fallback = BuildFont(VLogFont(pixels, face.GetString()));
    fallback.setStretch(100);
    return fallback;
}
