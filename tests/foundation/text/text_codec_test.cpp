/*
 * Checks codecs that convert between encoded bytes and wide text, with iconv as the reference for
 * code page 437. A test creates its codec by name through a small holder and converts in one or
 * both directions. Wide strings here keep a character beyond U+FFFF in one element, while QString
 * splits it into two UTF-16 units, so several tests look at where pairs are joined and at which of
 * the two a length counts. The last test covers the QString conversion alone.
 */
#include "foundation/text/text_codec.h"

#include <gtest/gtest.h>

#include <QString>

#include <strings.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/base/platform_utils.h"
#include "foundation/text/qstring_convert.h"
#include "foundation/text/utf8_strings.h"
#include "support/process.h"

namespace {

// An unknown name leaves codec null, so a test that may meet one checks before the first call.
struct CodecHolder {
    explicit CodecHolder(const char* name) : codec(CreateTextCodec(name)) {}
    ~CodecHolder()
    {
        codec.Reset();
    }
    VUnknownPointer<CommonUI::VTextCodec> codec;
};

TEST(Cp437Codec, AllBytesAgreeWithIconv)
{
    std::string bytes;
    // The counter is an int because an unsigned char would never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    twtest::ProcessResult r = twtest::RunProcess({"iconv", "-f", "CP437", "-t", "UTF-8"}, bytes);
    ASSERT_EQ(0, r.exitCode) << r.errors;
    VUnicodeString expected = Utf8ToUnicode(r.output.data(), r.output.size());
    // One character per byte, the zero byte included, is what lets the loops below use the byte
    // value as index.
    ASSERT_EQ(256, expected.GetLength());

    CodecHolder cp437("CP437");
    ASSERT_NE(nullptr, cp437.codec);
    VUnicodeString decoded;
    // The size is passed because the first byte is zero; a call that looked for a terminator would
    // see empty text.
    ASSERT_TRUE(cp437.codec->ToUnicode(decoded, bytes.data(), int(bytes.size())));
    ASSERT_EQ(256, decoded.GetLength());
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(expected[b], decoded[b]) << "byte " << b;

    // Every character of the code page goes back to its byte.
    VString encoded;
    ASSERT_TRUE(cp437.codec->FromUnicode(encoded, expected.GetString(), expected.GetLength()));
    ASSERT_EQ(256, encoded.GetLength());
    // Without the cast, bytes from 0x80 up compare as negative numbers where char is signed.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(b, static_cast<unsigned char>(encoded[b])) << "byte " << b;
}

TEST(Cp437Codec, MissingCharactersBecomeQuestionMarks)
{
    CodecHolder oem("oem");
    ASSERT_NE(nullptr, oem.codec);
    VString out;
    const wchar_t text[] = {0x2591, 0x20AC, L'A', 0xFFFD, 0x1F600, 0};
    ASSERT_TRUE(oem.codec->FromUnicodeString(out, text));
    // The character beyond U+FFFF is two UTF-16 units, each unknown.
    EXPECT_EQ(VString("\xb0?A???"), out);
}

// Names match whatever their case, and a null or empty name still gives a codec. The kind is no
// measure of bytes per character: windows-1252 is reported as kTextCodecOther, unlike ISO-8859-2.
TEST(TextCodec, CreateByName)
{
    struct Case {
        const char* name;
        bool exists;
        int kind;
    };
    const Case cases[] = {
        {"oem", true, kTextCodecSingleByte},       {"cp437", true, kTextCodecSingleByte},
        {"", true, kTextCodecOther},               {nullptr, true, kTextCodecOther},
        {"utf-8", true, kTextCodecOther},          {"BIG5", true, kTextCodecEastAsian},
        {"shift_jis", true, kTextCodecEastAsian},  {"ISO-8859-2", true, kTextCodecSingleByte},
        {"koi8-r", true, kTextCodecSingleByte},    {"windows-1252", true, kTextCodecOther},
        {"no-such-encoding", false, 0},
    };
    for (const Case& c : cases) {
        CodecHolder holder(c.name);
        const char* shown = c.name ? c.name : "(null)";
        ASSERT_EQ(c.exists, holder.codec != nullptr) << shown;
        if (holder.codec) {
            EXPECT_EQ(c.kind, holder.codec->GetKind()) << shown;
        }
    }

    // Through a toolkit codec: Shift_JIS bytes for "日本".
    CodecHolder sjis("Shift_JIS");
    VUnicodeString text;
    ASSERT_TRUE(sjis.codec->ToUnicodeString(text, "\x93\xfa\x96\x7b"));
    EXPECT_EQ(VUnicodeString(L"\u65e5\u672c"), text);
    VString back;
    ASSERT_TRUE(sjis.codec->FromUnicodeString(back, L"\u65e5\u672c"));
    EXPECT_EQ(VString("\x93\xfa\x96\x7b"), back);
}

TEST(TextCodec, ConversionResults)
{
    CodecHolder utf8("UTF-8");
    // Empty input succeeds in both directions, but with different effects: ToUnicode leaves the
    // old output in place, while FromUnicode below clears it. A caller that reuses a string must
    // allow for that.
    VUnicodeString out(L"kept");
    EXPECT_TRUE(utf8.codec->ToUnicode(out, "", 0));
    EXPECT_EQ(VUnicodeString(L"kept"), out);

    // Characters beyond U+FFFF become one wide character each.
    ASSERT_TRUE(utf8.codec->ToUnicodeString(out, "a\xf0\x9f\x98\x80"));
    ASSERT_EQ(2, out.GetLength());
    EXPECT_EQ(wchar_t(0x1F600), out[1]);

    VString bytes("old");
    EXPECT_TRUE(utf8.codec->FromUnicode(bytes, L"", 0));
    EXPECT_TRUE(bytes.IsEmpty());
    const wchar_t smile[] = {L'a', wchar_t(0x1F600), 0};
    ASSERT_TRUE(utf8.codec->FromUnicodeString(bytes, smile));
    EXPECT_EQ(VString("a\xf0\x9f\x98\x80"), bytes);
}

TEST(TextCodec, ToUnicodeBuffer)
{
    CodecHolder utf8("UTF-8");
    wchar_t buffer[8];
    // The length works both ways: it holds the room in the buffer on entry and the length of the
    // result on return. Room for 2 is too little for "abc".
    int length = 2;
    // Cleared first, so the code read afterwards must come from this call.
    SetErrno(0);
    EXPECT_FALSE(utf8.codec->ToUnicodeBuffer(buffer, &length, "abc", 3));
    EXPECT_EQ(0xE10C0007u, GetErrno());

    length = 8;
    ASSERT_TRUE(utf8.codec->ToUnicodeBuffer(buffer, &length, "abc", 3));
    EXPECT_EQ(3, length);
    EXPECT_EQ(0, wmemcmp(buffer, L"abc", 3));

    // The length counts UTF-16 units; the buffer holds the combined character.
    length = 8;
    ASSERT_TRUE(utf8.codec->ToUnicodeBuffer(buffer, &length, "\xf0\x9f\x98\x80", 4));
    EXPECT_EQ(2, length);
    EXPECT_EQ(wchar_t(0x1F600), buffer[0]);

    // No room at all counts as success with nothing converted, unlike the room for 2 above, which
    // fails.
    length = 0;
    EXPECT_TRUE(utf8.codec->ToUnicodeBuffer(buffer, &length, "abc", 3));
    EXPECT_EQ(0, length);
    length = 5;
    EXPECT_TRUE(utf8.codec->ToUnicodeBuffer(buffer, &length, "", 0));
    EXPECT_EQ(0, length);
}

TEST(TextCodec, NameLists)
{
    VArray<VString> names;
    // The old entry must be gone afterwards; it is not in the table, so the loop below would
    // report it.
    names.Add(VString("stale"));
    GetAvailableTextCodecNames(names);
    const char* table[] = {"ISO-8859-2", "KOI8-R", "OEM",    "UTF-8", "BIG5",
                           "EUC-JP",     "Shift_JIS", "GB2312", "EUC-KR"};
    unsigned next = 0;
    for (unsigned i = 0; i < names.GetCount(); ++i) {
        // The index moves only forward, so a name that is unknown or comes too early runs it to 9.
        // The bound is tested first, which keeps the read inside the table.
        while (next < 9 && names[i] != VString(table[next]))
            ++next;
        EXPECT_LT(next, 9u) << names[i] << " out of table order";
    }
    EXPECT_GE(names.GetCount(), 2u);   // OEM and UTF-8 exist everywhere

    GetToolkitTextCodecNames(names);
    ASSERT_GT(names.GetCount(), 5u);
    bool haveUtf8 = false;
    for (unsigned i = 0; i < names.GetCount(); ++i) {
        if (names[i] == VString("UTF-8"))
            haveUtf8 = true;
        if (i > 0) {
            // The toolkit's names must be sorted without regard to case; comparing neighbours is
            // enough to prove it.
            EXPECT_LE(strcasecmp(names[i - 1].GetString(), names[i].GetString()), 0);
        }
    }
    EXPECT_TRUE(haveUtf8);
}

TEST(TextCodec, SharedReverseMapAcrossThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and made of int: each thread writes its own element, whereas
    // vector<bool> packs several flags into shared storage, where such writes would race.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value, since the loop goes on changing t while the thread runs.
        threads.emplace_back([t, &ok] {
            CodecHolder oem("OEM");
            VString out;
            ok[t] = oem.codec->FromUnicodeString(out, L"\u2591\u00e9") && out == VString("\xb0\x82");
        });
    }
    // Joining comes before the results are read; without it the checks would race with the writes.
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE(ok[t]) << t;
}

TEST(QStringConvert, SurrogatePairsCombine)
{
    QString text;
    text.append(QChar('x'));
    text.append(QChar(ushort(0xD83D)));
    text.append(QChar(ushort(0xDE00)));
    text.append(QChar(ushort(0xDC00)));   // a lone low surrogate stays as it is
    VUnicodeString out(L"old");
    VUnicodeString& same = AssignVUnicodeStringFromQString(out, text);
    EXPECT_EQ(&out, &same);
    // Four units give three characters. The pair D83D DE00 joins as 0x10000 + 0x3D * 0x400 + 0x200
    // = 0x1F600.
    ASSERT_EQ(3, out.GetLength());
    EXPECT_EQ(L'x', out[0]);
    EXPECT_EQ(wchar_t(0x1F600), out[1]);
    EXPECT_EQ(wchar_t(0xDC00), out[2]);
    // A null QString clears the target and does not leave the previous text.
    AssignVUnicodeStringFromQString(out, QString());
    EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
