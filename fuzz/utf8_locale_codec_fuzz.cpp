// The locale's UTF-8 codec over bytes from the command line, the
// environment and file names. Byte 0 picks the split point and the flags;
// the rest is decoded whole and in two pieces with a state, each compared
// with the toolkit's own UTF-8 codec and the pieces with the whole, then
// encoded back.
#include <QTextCodec>

#include <cstdint>

#include "foundation/text/utf8_locale_codec.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

struct Codecs {
    QTextCodec* toolkit;
    QTextCodec* own;
};

// The toolkit's codec is found before ours exists, so the names lead to it.
const Codecs& Both()
{
    static const Codecs codecs = [] {
        QTextCodec* toolkit = QTextCodec::codecForMib(106);
        // Kept by the toolkit's codec list to the end, as the program's is.
        QTextCodec* own = new Utf8LocaleCodec();
        Check(toolkit != nullptr && toolkit != own);
        return Codecs{toolkit, own};
    }();
    return codecs;
}

QString Decode(QTextCodec* codec, const char* in, int length, QTextCodec::ConverterState* state)
{
    return codec->toUnicode(in, length, state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const Codecs& codecs = Both();
    const char* in = reinterpret_cast<const char*>(data + 1);
    const int length = int(size - 1);
    const QTextCodec::ConversionFlags flags =
        data[0] & 1 ? QTextCodec::ConvertInvalidToNull : QTextCodec::DefaultConversion;
    const int split = length ? int(data[0] >> 1) % (length + 1) : 0;

    // Whole, without a state and with one: as the toolkit's codec gives it.
    Check(codecs.own->toUnicode(in, length) == codecs.toolkit->toUnicode(in, length));
    QTextCodec::ConverterState ownWhole(flags), toolkitWhole(flags);
    const QString whole = Decode(codecs.own, in, length, &ownWhole);
    Check(whole == Decode(codecs.toolkit, in, length, &toolkitWhole));
    Check(ownWhole.invalidChars == toolkitWhole.invalidChars);

    // In two pieces through one state: the same text, state for state.
    QTextCodec::ConverterState ownParts(flags), toolkitParts(flags);
    const QString first = Decode(codecs.own, in, split, &ownParts);
    Check(first == Decode(codecs.toolkit, in, split, &toolkitParts));
    Check(ownParts.remainingChars == toolkitParts.remainingChars);
    const QString second = Decode(codecs.own, in + split, length - split, &ownParts);
    Check(second == Decode(codecs.toolkit, in + split, length - split, &toolkitParts));
    Check(ownParts.remainingChars == toolkitParts.remainingChars);
    Check(ownParts.invalidChars == toolkitParts.invalidChars);
    // Valid text reads the same in pieces as whole, but for a byte order
    // mark right after the split point, dropped there as at a start. (An
    // invalid sequence cut by the split may give fewer replacements, in
    // the toolkit's codec as in ours.)
    if (ownWhole.invalidChars == 0 && ownParts.invalidChars == 0)
        Check(first + second == whole || first + QChar(QChar::ByteOrderMark) + second == whole);

    // Back to bytes, without a state and with one (which writes a byte
    // order mark first), as the toolkit's codec does.
    const QByteArray encoded = codecs.own->fromUnicode(whole);
    Check(encoded == codecs.toolkit->fromUnicode(whole));
    QTextCodec::ConverterState ownOut(flags), toolkitOut(flags);
    Check(codecs.own->fromUnicode(whole.constData(), whole.size(), &ownOut) ==
          codecs.toolkit->fromUnicode(whole.constData(), whole.size(), &toolkitOut));
    // Decoded text encodes to valid UTF-8, which decodes to the same text
    // (but for a leading byte order mark, dropped once more).
    const QString again = codecs.own->toUnicode(encoded);
    Check(again == whole || QChar(QChar::ByteOrderMark) + again == whole);
    return 0;
}
