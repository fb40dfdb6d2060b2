#include "widgets/helpers/font_conversion.h"

#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/text/istring.h"
#include "widgets/helpers/string_bridges.h"

namespace {

void BuiltInDefaultFont(IString* faceName, int* pixelHeight)
{
    faceName->AssignNarrow("DejaVu Sans Mono", kStringNormal);
    *pixelHeight = 16;
}

// The record's weights (100 thin to 900 black, 400 normal, 700 bold) beside
// the toolkit's; between two rows a weight is placed proportionally.
const int kWeights[][2] = {{0, 0},     {100, QFont::Thin},     {200, QFont::ExtraLight}, {300, QFont::Light},
                           {400, QFont::Normal}, {500, QFont::Medium}, {600, QFont::DemiBold}, {700, QFont::Bold},
                           {800, QFont::ExtraBold}, {900, QFont::Black}, {1000, 99}};

int Between(int value, int from, int to)
{
    const int rows = int(sizeof kWeights / sizeof kWeights[0]);
    value = std::max(kWeights[0][from], std::min(value, kWeights[rows - 1][from]));
    for (int i = 1; i < rows; ++i)
        if (value <= kWeights[i][from]) {
            int a = kWeights[i - 1][from], b = kWeights[i][from];
            int x = kWeights[i - 1][to], y = kWeights[i][to];
            return x + ((value - a) * (y - x) * 2 + (b - a)) / ((b - a) * 2);
        }
    return kWeights[rows - 1][to];
}

}  // namespace

int LogWeightToQtWeight(int weight) { return Between(weight, 0, 1); }

int QtWeightToLogWeight(int weight) { return Between(weight, 1, 0); }

namespace {

QFont BuildFont(const VLogFont& logFont)
{
    char face[LF_FACESIZE + 1] = {};
    for (int i = 0; i < LF_FACESIZE && logFont.lfFaceName[i] != '\0'; ++i)
        face[i] = logFont.lfFaceName[i];
    QFont font(ToQString(VString(face)));
    // A record without a size (made from a face name alone) keeps the toolkit's.
    if (logFont.size >= 10)
        font.setPointSize(logFont.size / 10);
    else if (logFont.lfHeight != 0)
        font.setPixelSize(std::abs(logFont.lfHeight));
    font.setItalic(logFont.lfItalic != 0);
    int weight = logFont.lfWeight;
    // 0 is a record's "any weight".
    font.setWeight(weight <= 0 ? QFont::Normal : weight >= 700 && weight <= 750 ? QFont::Bold : LogWeightToQtWeight(weight));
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
    out.lfWeight = QtWeightToLogWeight(font.weight());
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
