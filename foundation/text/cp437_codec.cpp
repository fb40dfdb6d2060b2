/*
 * Converts between single bytes and UTF-16 units through a table of the upper 128 characters,
 * ASCII passing through unchanged. Decoding indexes that table directly. Encoding needs the
 * opposite direction, so the first call builds a byte-per-character map and publishes it through
 * an atomic pointer. Later calls share that map without a lock, and the destructor frees it.
 */
#include "foundation/text/cp437_codec.h"

namespace {

struct SimpleCodecRecord {
    const char* name;
    const char* aliases[7];   // ended by a null entry
    int mib;
    uint16_t high[128];       // the characters of bytes 0x80 to 0xFF
};

const SimpleCodecRecord kSimpleCodecs[] = {
    {"IBM437",
     {"CP437", "csPC8CodePage437", nullptr},
     2011,
     {0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,   // 0x80
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,   // 0x90
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,   // 0xA0
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,   // 0xB0
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,   // 0xC0
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,   // 0xD0
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,   // 0xE0
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,   // 0xF0
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0}},
};

}  // namespace

QtSimpleTextCodec::QtSimpleTextCodec() : m_table(0), m_reverse(nullptr) {}

QtSimpleTextCodec::~QtSimpleTextCodec()
{
    // Frees the map without synchronisation, so no conversion may still be running on this object.
    ReverseMap* map = m_reverse.load();
    if (map != nullptr) {
        delete[] map->bytes;
        delete map;
    }
}

QByteArray QtSimpleTextCodec::name() const
{
    return kSimpleCodecs[m_table].name;
}

QList<QByteArray> QtSimpleTextCodec::aliases() const
{
    QList<QByteArray> list;
    for (const char* const* alias = kSimpleCodecs[m_table].aliases; *alias != nullptr; ++alias)
        list.append(*alias);
    return list;
}

int QtSimpleTextCodec::mibEnum() const
{
    return kSimpleCodecs[m_table].mib;
}

QString QtSimpleTextCodec::convertToUnicode(const char* in, int length, ConverterState*) const
{
    const uint16_t* high = kSimpleCodecs[m_table].high;
    QString out(length, Qt::Uninitialized);
    QChar* chars = out.data();
    for (int i = 0; i < length; ++i) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        // Byte 0x82 reads high[2], U+00E9. Each byte yields exactly one unit, so no state has to
        // be carried between calls.
        chars[i] = QChar(b < 0x80 ? ushort(b) : high[b - 0x80]);
    }
    return out;
}

const QtSimpleTextCodec::ReverseMap* QtSimpleTextCodec::GetReverseMap() const
{
    // Acquire pairs with the release in the exchange below: a thread that sees the pointer also
    // sees the filled map.
    ReverseMap* map = m_reverse.load(std::memory_order_acquire);
    if (map != nullptr)
        return map;
    const uint16_t* high = kSimpleCodecs[m_table].high;
    unsigned largest = 0;
    // The largest character sets the map's size; here it is U+25A0, giving 0x25A1 entries. Values
    // from 0xFFFD up are left out, so they cannot inflate the map.
    for (int i = 0; i < 128; ++i)
        if (high[i] < 0xFFFD && high[i] > largest)
            largest = high[i];
    ReverseMap* built = new ReverseMap;
    built->size = largest + 1;
    built->bytes = new unsigned char[built->size];
    for (unsigned v = 0; v < built->size; ++v)
        built->bytes[v] = v < 128 ? static_cast<unsigned char>(v) : 0;
    // The inverse of decoding: high[2] is U+00E9, so entry 0xE9 becomes 0x82. The size test skips
    // the values left out above, which would fall outside the array.
    for (int i = 0; i < 128; ++i)
        if (high[i] < built->size)
            built->bytes[high[i]] = static_cast<unsigned char>(0x80 + i);
    // Another thread may have published its map meanwhile; keep that one.
    ReverseMap* expected = nullptr;
    // On failure the exchange stores the winner's pointer in `expected`, so the loser deletes its
    // own copy and every caller uses the same map.
    if (!m_reverse.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
        delete[] built->bytes;
        delete built;
        return expected;
    }
    return built;
}

QByteArray QtSimpleTextCodec::convertFromUnicode(const QChar* in, int length,
                                                 ConverterState* state) const
{
    const ReverseMap* map = GetReverseMap();
    const bool toNull = state != nullptr && (state->flags & QTextCodec::ConvertInvalidToNull);
    QByteArray out(length, Qt::Uninitialized);
    char* bytes = out.data();
    int invalid = 0;
    for (int i = 0; i < length; ++i) {
        ushort u = in[i].unicode();
        if (u < 0x80) {
            bytes[i] = char(u);
        } else if (u < map->size && map->bytes[u] != 0) {
            // The size test must come first, as units beyond the map have no entry to read.
            bytes[i] = char(map->bytes[u]);
        } else {
            // Works per UTF-16 unit, so a character beyond U+FFFF gives two replacements and
            // counts as two invalid.
            bytes[i] = toNull ? '\0' : '?';
            ++invalid;
        }
    }
    // Added to the count, not assigned, so a caller can total several calls.
    if (state != nullptr)
        state->invalidChars += invalid;
    return out;
}
