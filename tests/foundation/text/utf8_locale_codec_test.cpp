#include "foundation/text/utf8_locale_codec.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Bytes at the edges of UTF-8's rules: ASCII, continuation bytes, the
// leads of overlong, surrogate and too large sequences, a byte order mark.
const unsigned char kEdgeBytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBB, 0xBF, 0xC0,
                                    0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
const ushort kEdgeUnits[] = {0x0000, 0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xD800,
                             0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFEFF, 0xFFFD, 0xFFFF};

std::string Shown(const QByteArray& bytes)
{
    std::string out;
    char part[4];
    for (char c : bytes) {
        snprintf(part, sizeof part, "%02x ", unsigned(static_cast<unsigned char>(c)));
        out += part;
    }
    return out;
}

std::string Shown(const QString& text)
{
    std::string out;
    char part[8];
    for (QChar c : text) {
        snprintf(part, sizeof part, "%04x ", unsigned(c.unicode()));
        out += part;
    }
    return out;
}

std::string StateText(const QTextCodec::ConverterState& s)
{
    char text[96];
    snprintf(text, sizeof text, "flags %x remaining %d invalid %d data %08x", unsigned(s.flags), s.remainingChars,
             s.invalidChars, s.remainingChars ? s.state_data[0] : 0u);
    return text;
}

// The toolkit's own UTF-8 codec beside ours, for the same input.
class Utf8LocaleCodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Looked up before ours exists, so that the name finds the toolkit's.
        m_toolkit = QTextCodec::codecForName("UTF-8");
        ASSERT_NE(nullptr, m_toolkit);
        EXPECT_NE(nullptr, strstr(typeid(*m_toolkit).name(), "QUtf8Codec"));
        m_ours = std::make_unique<Utf8LocaleCodec>();
    }

    void ExpectSameDecoding(const QByteArray& bytes)
    {
        QString expected = m_toolkit->toUnicode(bytes.constData(), bytes.size());
        QString got = m_ours->toUnicode(bytes.constData(), bytes.size());
        ASSERT_EQ(Shown(expected), Shown(got)) << "bytes " << Shown(bytes);
    }

    void ExpectSameEncoding(const QString& text)
    {
        QByteArray expected = m_toolkit->fromUnicode(text.constData(), text.size());
        QByteArray got = m_ours->fromUnicode(text.constData(), text.size());
        ASSERT_EQ(Shown(expected), Shown(got)) << "units " << Shown(text);
    }

    // The input in three pieces through one state each, then an empty
    // call that ends a sequence left open.
    template <typename Input, typename Convert>
    void ExpectSamePieces(const Input& input, int cut1, int cut2, QTextCodec::ConversionFlags flags, Convert convert)
    {
        QTextCodec::ConverterState theirs(flags);
        QTextCodec::ConverterState mine(flags);
        const int cuts[] = {0, cut1, cut2, int(input.size()), int(input.size())};
        for (int i = 0; i < 4; ++i) {
            auto piece = input.constData() + cuts[i];
            int length = cuts[i + 1] - cuts[i];
            std::string expected = Shown(convert(m_toolkit, piece, length, &theirs));
            std::string got = Shown(convert(m_ours.get(), piece, length, &mine));
            ASSERT_EQ(expected, got) << "input " << Shown(input) << "piece " << i;
            ASSERT_EQ(StateText(theirs), StateText(mine)) << "input " << Shown(input) << "piece " << i;
        }
    }

    void ExpectSameChunkedDecoding(const QByteArray& bytes, int cut1, int cut2, QTextCodec::ConversionFlags flags)
    {
        ExpectSamePieces(bytes, cut1, cut2, flags,
                         [](QTextCodec* codec, const char* piece, int length, QTextCodec::ConverterState* state) {
                             return codec->toUnicode(piece, length, state);
                         });
    }

    void ExpectSameChunkedEncoding(const QString& text, int cut1, int cut2, QTextCodec::ConversionFlags flags)
    {
        ExpectSamePieces(text, cut1, cut2, flags,
                         [](QTextCodec* codec, const QChar* piece, int length, QTextCodec::ConverterState* state) {
                             return codec->fromUnicode(piece, length, state);
                         });
    }

    QTextCodec* m_toolkit = nullptr;
    std::unique_ptr<Utf8LocaleCodec> m_ours;   // leaves the toolkit's list as it goes
};

// Strings of edge bytes and ASCII runs, some starting with a byte order
// mark, some with runs of 8 or 16 ASCII bytes (the toolkit copies such runs
// past its decoder).
std::vector<QByteArray> ByteCorpus()
{
    std::vector<QByteArray> corpus = {
        "\xEF\xBB\xBF" "abc", "\xEF\xBB\xBF", "\xEF\xBB", "\xEF\xBB\xBF\xEF\xBB\xBF" "x",
        "0123456789abcdef\xEF\xBB\xBF", "0123456789abcdef", "0123456789abcdefg\xC3\xA9",
        "caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF\xF4\x90\x80\x80",
        "\xED\xA0\x80\xED\xBF\xBF", "\xE0\x9F\xBF\xC0\xAF\xF0\x8F\xBF\xBF", "\xE2\x82", "\xF0\x9F\x98",
        "0123456789abcde\xC3\xA9" "0123456789abcdefghij", "\xFF\xFE" "ab\x80",
        "01234567\xFF", "0123456\xFF\xFF", "A\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "0123456789abcdef" "01234567\xFF",
    };
    uint32_t x = 12345;
    for (int n = 0; n < 200; ++n) {
        x = x * 1103515245u + 12345u;
        int length = 1 + int((x >> 16) % 16);
        QByteArray bytes;
        for (int i = 0; i < length; ++i) {
            x = x * 1103515245u + 12345u;
            if ((x >> 16) % 5 == 0)
                bytes += QByteArray(int((x >> 20) % 18), 'a');
            else
                bytes += char(kEdgeBytes[(x >> 16) % sizeof kEdgeBytes]);
        }
        corpus.push_back(bytes);
    }
    return corpus;
}

TEST_F(Utf8LocaleCodecTest, DecodesEveryShortInputAsTheToolkit)
{
    for (int a = 0; a < 256; ++a) {
        ExpectSameDecoding(QByteArray(1, char(a)));
        for (int b = 0; b < 256; ++b) {
            const char two[] = {char(a), char(b)};
            ExpectSameDecoding(QByteArray(two, 2));
        }
    }
    for (unsigned char a : kEdgeBytes)
        for (unsigned char b : kEdgeBytes)
            for (unsigned char c : kEdgeBytes) {
                const char three[] = {char(a), char(b), char(c)};
                ExpectSameDecoding(QByteArray(three, 3));
                for (unsigned char d : kEdgeBytes) {
                    const char four[] = {char(a), char(b), char(c), char(d)};
                    ExpectSameDecoding(QByteArray(four, 4));
                }
            }
    for (const QByteArray& bytes : ByteCorpus())
        ExpectSameDecoding(bytes);
}

TEST_F(Utf8LocaleCodecTest, DecodesInPiecesAsTheToolkit)
{
    const QTextCodec::ConversionFlags kFlags[] = {QTextCodec::DefaultConversion, QTextCodec::ConvertInvalidToNull,
                                                  QTextCodec::IgnoreHeader};
    for (const QByteArray& bytes : ByteCorpus())
        for (QTextCodec::ConversionFlags flags : kFlags)
            for (int cut1 = 0; cut1 <= bytes.size(); ++cut1)
                for (int cut2 = cut1; cut2 <= bytes.size(); ++cut2)
                    ExpectSameChunkedDecoding(bytes, cut1, cut2, flags);
}

TEST_F(Utf8LocaleCodecTest, EncodesAsTheToolkit)
{
    for (int u = 0; u < 0x10000; ++u)
        ExpectSameEncoding(QString(QChar(ushort(u))));
    std::vector<QString> corpus;
    for (ushort a : kEdgeUnits)
        for (ushort b : kEdgeUnits) {
            const QChar two[] = {QChar(a), QChar(b)};
            corpus.push_back(QString(two, 2));
            for (ushort c : kEdgeUnits) {
                const QChar three[] = {QChar(a), QChar(b), QChar(c)};
                corpus.push_back(QString(three, 3));
            }
        }
    corpus.push_back(QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80 0123456789abcdefghij"));
    for (const QString& text : corpus)
        ExpectSameEncoding(text);

    const QTextCodec::ConversionFlags kFlags[] = {QTextCodec::DefaultConversion, QTextCodec::ConvertInvalidToNull,
                                                  QTextCodec::IgnoreHeader};
    for (const QString& text : corpus)
        for (QTextCodec::ConversionFlags flags : kFlags)
            for (int cut1 = 0; cut1 <= text.size(); ++cut1)
                for (int cut2 = cut1; cut2 <= text.size(); ++cut2)
                    ExpectSameChunkedEncoding(text, cut1, cut2, flags);
}

}  // namespace
