/*
 * Converts both ways through QString's UTF-16, so a character such as U+1F600, a surrogate pair in
 * between, still ends as one code point.
 */
#include "halyard/scripting/script_text.h"

#include <QString>
#include <QVector>

namespace Halyard {

std::u32string Utf8ToU32(const std::string& bytes)
{
    // The explicit size keeps embedded NULs.
    QVector<uint> units = QString::fromUtf8(bytes.data(), int(bytes.size())).toUcs4();
    return std::u32string(units.begin(), units.end());
}

std::string U32ToUtf8(const std::u32string& text)
{
    QByteArray bytes =
        QString::fromUcs4(reinterpret_cast<const uint*>(text.data()), int(text.size())).toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

}  // namespace Halyard
