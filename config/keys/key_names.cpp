#include "config/keys/key_names.h"

#include <cctype>
#include <cstring>

#include "foundation/text/number_parse.h"

namespace {

const KeyNameRow kGroup1[] = {
    {"VK_0", 0x30}, {"VK_1", 0x31}, {"VK_2", 0x32}, {"VK_3", 0x33}, {"VK_4", 0x34},
    {"VK_5", 0x35}, {"VK_6", 0x36}, {"VK_7", 0x37}, {"VK_8", 0x38}, {"VK_9", 0x39},
    {"VK_A", 0x41}, {"VK_B", 0x42}, {"VK_C", 0x43}, {"VK_D", 0x44}, {"VK_E", 0x45},
    {"VK_F", 0x46}, {"VK_G", 0x47}, {"VK_H", 0x48}, {"VK_I", 0x49}, {"VK_J", 0x4A},
    {"VK_K", 0x4B}, {"VK_L", 0x4C}, {"VK_M", 0x4D}, {"VK_N", 0x4E}, {"VK_O", 0x4F},
    {"VK_P", 0x50}, {"VK_Q", 0x51}, {"VK_R", 0x52}, {"VK_S", 0x53}, {"VK_T", 0x54},
    {"VK_U", 0x55}, {"VK_V", 0x56}, {"VK_W", 0x57}, {"VK_X", 0x58}, {"VK_Y", 0x59},
    {"VK_Z", 0x5A},
    {"VK_ADD", 0x6B}, {"VK_APPS", 0x5D}, {"VK_BACK", 0x08}, {"VK_CANCEL", 0x03},
    {"VK_CAPITAL", 0x14}, {"VK_CLEAR", 0x0C}, {"VK_CONTROL", 0x11}, {"VK_DECIMAL", 0x6E},
    {"VK_DELETE", 0x2E}, {"VK_DIVIDE", 0x6F}, {"VK_DOWN", 0x28}, {"VK_END", 0x23},
    {"VK_ESCAPE", 0x1B}, {"VK_EXECUTE", 0x2B},
    {"VK_F1", 0x70}, {"VK_F2", 0x71}, {"VK_F3", 0x72}, {"VK_F4", 0x73}, {"VK_F5", 0x74},
    {"VK_F6", 0x75}, {"VK_F7", 0x76}, {"VK_F8", 0x77}, {"VK_F9", 0x78}, {"VK_F10", 0x79},
    {"VK_F11", 0x7A}, {"VK_F12", 0x7B}, {"VK_F13", 0x7C}, {"VK_F14", 0x7D}, {"VK_F15", 0x7E},
    {"VK_F16", 0x7F}, {"VK_F17", 0x80}, {"VK_F18", 0x81}, {"VK_F19", 0x82}, {"VK_F20", 0x83},
    {"VK_F21", 0x84}, {"VK_F22", 0x85}, {"VK_F23", 0x86}, {"VK_F24", 0x87},
    {"VK_HELP", 0x2F}, {"VK_HOME", 0x24}, {"VK_INSERT", 0x2D}, {"VK_LEFT", 0x25},
    {"VK_LWIN", 0x5B}, {"VK_MENU", 0x12}, {"VK_MULTIPLY", 0x6A}, {"VK_NEXT", 0x22},
    {"VK_NUMLOCK", 0x90},
    {"VK_NUMPAD0", 0x60}, {"VK_NUMPAD1", 0x61}, {"VK_NUMPAD2", 0x62}, {"VK_NUMPAD3", 0x63},
    {"VK_NUMPAD4", 0x64}, {"VK_NUMPAD5", 0x65}, {"VK_NUMPAD6", 0x66}, {"VK_NUMPAD7", 0x67},
    {"VK_NUMPAD8", 0x68}, {"VK_NUMPAD9", 0x69},
    {"VK_PAUSE", 0x13}, {"VK_PRINT", 0x2A}, {"VK_PRIOR", 0x21}, {"VK_RETURN", 0x0D},
    {"VK_RIGHT", 0x27}, {"VK_RWIN", 0x5C}, {"VK_SCROLL", 0x91}, {"VK_SELECT", 0x29},
    {"VK_SEPARATOR", 0x6C}, {"VK_SHIFT", 0x10}, {"VK_SNAPSHOT", 0x2C}, {"VK_SPACE", 0x20},
    {"VK_SUBTRACT", 0x6D}, {"VK_TAB", 0x09}, {"VK_UP", 0x26},
};

const KeyNameRow kGroup2[] = {
    {"VK_AACUTE", 0x800000C1},
    {"VK_ACIRCUMFLEX", 0x800000C2},
    {"VK_ACUTE", 0x800000B4},
    {"VK_ADIAERESIS", 0x800000C4},
    {"VK_AE", 0x800000C6},
    {"VK_AGRAVE", 0x800000C0},
    {"VK_AMPERSAND", 0x80000026},
    {"VK_APOSTROPHE", 0x80000027},
    {"VK_ARING", 0x800000C5},
    {"VK_ASCIICIRCUM", 0x8000005E},
    {"VK_ASCIITILDE", 0x8000007E},
    {"VK_ASTERISK", 0x8000002A},
    {"VK_AT", 0x80000040},
    {"VK_ATILDE", 0x800000C3},
    {"VK_BACKSLASH", 0x8000005C},
    {"VK_BAR", 0x8000007C},
    {"VK_BRACE_LEFT", 0x8000007B},
    {"VK_BRACE_RIGHT", 0x8000007D},
    {"VK_BRACKET_LEFT", 0x8000005B},
    {"VK_BRACKET_RIGHT", 0x8000005D},
    {"VK_BROKEN_BAR", 0x800000A6},
    {"VK_CCEDILLA", 0x800000C7},
    {"VK_CEDILLA", 0x800000B8},
    {"VK_CENT", 0x800000A2},
    {"VK_COLON", 0x8000003A},
    {"VK_COMMA", 0x8000002C},
    {"VK_COPYRIGHT", 0x800000A9},
    {"VK_CURRENCY", 0x800000A4},
    {"VK_DEGREE", 0x800000B0},
    {"VK_DIAERESIS", 0x800000A8},
    {"VK_DIVISION", 0x800000F7},
    {"VK_DOLLAR", 0x80000024},
    {"VK_EACUTE", 0x800000C9},
    {"VK_ECIRCUMFLEX", 0x800000CA},
    {"VK_EDIAERESIS", 0x800000CB},
    {"VK_EGRAVE", 0x800000C8},
    {"VK_EQUAL", 0x8000003D},
    {"VK_ETH", 0x800000D0},
    {"VK_EXCLAM", 0x80000021},
    {"VK_EXCLAMDOWN", 0x800000A1},
    {"VK_GREATER", 0x8000003E},
    {"VK_GUILLEMOT_LEFT", 0x800000AB},
    {"VK_GUILLEMOT_RIGHT", 0x800000BB},
    {"VK_HYPHEN", 0x800000AD},
    {"VK_IACUTE", 0x800000CD},
    {"VK_ICIRCUMFLEX", 0x800000CE},
    {"VK_IDIAERESIS", 0x800000CF},
    {"VK_IGRAVE", 0x800000CC},
    {"VK_LESS", 0x8000003C},
    {"VK_MACRON", 0x800000AF},
    {"VK_MASCULINE", 0x800000BA},
    {"VK_MINUS", 0x8000002D},
    {"VK_MU", 0x800000B5},
    {"VK_NO_BREAK_SPACE", 0x800000A0},
    {"VK_NOTSIGN", 0x800000AC},
    {"VK_NTILDE", 0x800000D1},
    {"VK_NUMBERSIGN", 0x80000023},
    {"VK_OACUTE", 0x800000D3},
    {"VK_OCIRCUMFLEX", 0x800000D4},
    {"VK_ODIAERESIS", 0x800000D6},
    {"VK_OGRAVE", 0x800000D2},
    {"VK_ONE_HALF", 0x800000BD},
    {"VK_ONE_QUARTER", 0x800000BC},
    {"VK_ONE_SUPERIOR", 0x800000B9},
    {"VK_OOBLIQUE", 0x800000D8},
    {"VK_ORDFEMININE", 0x800000AA},
    {"VK_OTILDE", 0x800000D5},
    {"VK_PARAGRAPH", 0x800000B6},
    {"VK_PAREN_LEFT", 0x80000028},
    {"VK_PAREN_RIGHT", 0x80000029},
    {"VK_PERCENT", 0x80000025},
    {"VK_PERIOD", 0x8000002E},
    {"VK_PERIOD_CENTERED", 0x800000B7},
    {"VK_PLUS", 0x8000002B},
    {"VK_PLUS_MINUS", 0x800000B1},
    {"VK_QUESTION", 0x8000003F},
    {"VK_QUESTION_DOWN", 0x800000BF},
    {"VK_QUOTE_DBL", 0x80000022},
    {"VK_QUOTE_LEFT", 0x80000060},
    {"VK_REGISTERED", 0x800000AE},
    {"VK_SECTION", 0x800000A7},
    {"VK_SEMICOLON", 0x8000003B},
    {"VK_SLASH", 0x8000002F},
    {"VK_SSHARP", 0x800000DF},
    {"VK_STERLING", 0x800000A3},
    {"VK_THORN", 0x800000DE},
    {"VK_THREE_QUARTERS", 0x800000BE},
    {"VK_THREE_SUPERIOR", 0x800000B3},
    {"VK_TWO_SUPERIOR", 0x800000B2},
    {"VK_UACUTE", 0x800000DA},
    {"VK_UCIRCUMFLEX", 0x800000DB},
    {"VK_UDIAERESIS", 0x800000DC},
    {"VK_UGRAVE", 0x800000D9},
    {"VK_UNDERSCORE", 0x8000005F},
    {"VK_YACUTE", 0x800000DD},
    {"VK_YEN", 0x800000A5},
    {"VK_BACK", 0x8},
    {"VK_NUMLOCK", 0x90},
    {"VK_YDIAERESIS", 0xFF},
    {"VK_ALTGR", 0x1001103},
    {"VK_BASSBOOST", 0x1000073},
    {"VK_BASSDOWN", 0x1000075},
    {"VK_BASSUP", 0x1000074},
    {"VK_CALL", 0x1100004},
    {"VK_CODE_INPUT", 0x1001137},
    {"VK_CONTEXT 1", 0x1100000},
    {"VK_CONTEXT 2", 0x1100001},
    {"VK_CONTEXT 3", 0x1100002},
    {"VK_CONTEXT 4", 0x1100003},
    {"VK_DEAD_ABOVEDOT", 0x1001256},
    {"VK_DEAD_ABOVERING", 0x1001258},
    {"VK_DEAD_ACUTE", 0x1001251},
    {"VK_DEAD_BELOWDOT", 0x1001260},
    {"VK_DEAD_BREVE", 0x1001255},
    {"VK_DEAD_CARON", 0x100125A},
    {"VK_DEAD_CEDILLA", 0x100125B},
    {"VK_DEAD_CIRCUMFLEX", 0x1001252},
    {"VK_DEAD_DIAERESIS", 0x1001257},
    {"VK_DEAD_DOUBLEACUTE", 0x1001259},
    {"VK_DEAD_GRAVE", 0x1001250},
    {"VK_DEAD_HOOK", 0x1001261},
    {"VK_DEAD_HORN", 0x1001262},
    {"VK_DEAD_IOTA", 0x100125D},
    {"VK_DEAD_MACRON", 0x1001254},
    {"VK_DEAD_OGONEK", 0x100125C},
    {"VK_DEAD_SEMIVOICED_SOUND", 0x100125F},
    {"VK_DEAD_TILDE", 0x1001253},
    {"VK_DEAD_VOICED_SOUND", 0x100125E},
    {"VK_DIRECTION_L", 0x1000059},
    {"VK_DIRECTION_R", 0x1000060},
    {"VK_EISU_SHIFT", 0x100112F},
    {"VK_EISU_TOGGLE", 0x1001130},
    {"VK_F25", 0x1000048},
    {"VK_F26", 0x1000049},
    {"VK_F27", 0x100004A},
    {"VK_F28", 0x100004B},
    {"VK_F29", 0x100004C},
    {"VK_F30", 0x100004D},
    {"VK_F31", 0x100004E},
    {"VK_F32", 0x100004F},
    {"VK_F33", 0x1000050},
    {"VK_F34", 0x1000051},
    {"VK_F35", 0x1000052},
    {"VK_FAVORITES", 0x1000091},
    {"VK_FLIP", 0x1100006},
    {"VK_FORWARD", 0x1000062},
    {"VK_HANGUL", 0x1001131},
    {"VK_HANGUL_BANJA", 0x1001139},
    {"VK_HANGUL_END", 0x1001133},
    {"VK_HANGUL_HANJA", 0x1001134},
    {"VK_HANGUL_JAMO", 0x1001135},
    {"VK_HANGUL_JEONJA", 0x1001138},
    {"VK_HANGUL_POSTHANJA", 0x100113B},
    {"VK_HANGUL_PREHANJA", 0x100113A},
    {"VK_HANGUL_ROMAJA", 0x1001136},
    {"VK_HANGUL_SPECIAL", 0x100113F},
    {"VK_HANGUL_START", 0x1001132},
    {"VK_HANGUP", 0x1100005},
    {"VK_HANKAKU", 0x1001129},
    {"VK_HENKAN", 0x1001123},
    {"VK_HIRAGANA", 0x1001125},
    {"VK_HIRAGANA_KATAKANA", 0x1001127},
    {"VK_HOMEPAGE", 0x1000090},
    {"VK_HYPER_L", 0x1000056},
    {"VK_HYPER_R", 0x1000057},
    {"VK_KANA_LOCK", 0x100112D},
    {"VK_KANA_SHIFT", 0x100112E},
    {"VK_KANJI", 0x1001121},
    {"VK_KATAKANA", 0x1001126},
    {"VK_LAUNCH 0", 0x10000A2},
    {"VK_LAUNCH 1", 0x10000A3},
    {"VK_LAUNCH 2", 0x10000A4},
    {"VK_LAUNCH 3", 0x10000A5},
    {"VK_LAUNCH 4", 0x10000A6},
    {"VK_LAUNCH 5", 0x10000A7},
    {"VK_LAUNCH 6", 0x10000A8},
    {"VK_LAUNCH 7", 0x10000A9},
    {"VK_LAUNCH 8", 0x10000AA},
    {"VK_LAUNCH 9", 0x10000AB},
    {"VK_LAUNCH_A", 0x10000AC},
    {"VK_LAUNCH_B", 0x10000AD},
    {"VK_LAUNCH_C", 0x10000AE},
    {"VK_LAUNCH_D", 0x10000AF},
    {"VK_LAUNCH_E", 0x10000B0},
    {"VK_LAUNCH_F", 0x10000B1},
    {"VK_LAUNCH_MAIL", 0x10000A0},
    {"VK_LAUNCH_MEDIA", 0x10000A1},
    {"VK_MASSYO", 0x100112C},
    {"VK_MEDIA_LAST", 0x100FFFF},
    {"VK_MEDIA_NEXT", 0x1000083},
    {"VK_MEDIA_PLAY", 0x1000080},
    {"VK_MEDIA_PREVIOUS", 0x1000082},
    {"VK_MEDIA_RECORD", 0x1000084},
    {"VK_MEDIA_STOP", 0x1000081},
    {"VK_MODE_SWITCH", 0x100117E},
    {"VK_MUHENKAN", 0x1001122},
    {"VK_MULTI_KEY", 0x1001120},
    {"VK_MULTIPLEC_ANDIDATE", 0x100113D},
    {"VK_NO", 0x1010002},
    {"VK_OPEN_URL", 0x1000094},
    {"VK_PLAY", 0x1020005},
    {"VK_PREVIOUS_CANDIDATE", 0x100113E},
    {"VK_REFRESH", 0x1000064},
    {"VK_ROMAJI", 0x1001124},
    {"VK_SEARCH", 0x1000092},
    {"VK_SINGLE_CANDIDATE", 0x100113C},
    {"VK_SLEEP", 0x1020004},
    {"VK_STANDBY", 0x1000093},
    {"VK_STOP", 0x1000063},
    {"VK_SUPER_L", 0x1000053},
    {"VK_SUPER_R", 0x1000054},
    {"VK_SYSREQ", 0x100000A},
    {"VK_TOUROKU", 0x100112B},
    {"VK_TREBLE_DOWN", 0x1000077},
    {"VK_TREBLE_UP", 0x1000076},
    {"VK_UNKNOWN", 0x1FFFFFF},
    {"VK_VOLUME_DOWN", 0x1000070},
    {"VK_VOLUME_MUTE", 0x1000071},
    {"VK_VOLUME_UP", 0x1000072},
    {"VK_YES", 0x1010001},
    {"VK_ZENKAKU", 0x1001128},
    {"VK_ZENKAKU_HANKAKU", 0x100112A},
    {"VK_ZOOM", 0x1020006},
};

const unsigned kGroup1Count = sizeof kGroup1 / sizeof kGroup1[0];
const unsigned kGroup2Count = sizeof kGroup2 / sizeof kGroup2[0];

const KeyNameRow* FindCode(const KeyNameRow* rows, unsigned count, uint32_t code)
{
    for (unsigned i = 0; i < count; ++i)
        if (rows[i].code == code)
            return &rows[i];
    return nullptr;
}

const KeyNameRow* FindName(const KeyNameRow* rows, unsigned count, const char* name)
{
    for (unsigned i = 0; i < count; ++i)
        if (strcmp(rows[i].name, name) == 0)
            return &rows[i];
    return nullptr;
}

// Base by the C prefix; nothing but white space may follow.
bool ParseKeyNumber(const char* text, uint32_t& value)
{
    int base = 10;
    const char* digits = text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text + 2;
    } else if (text[0] == '0') {
        base = 8;
    }
    if (!isxdigit(static_cast<unsigned char>(*digits)))
        return false;
    size_t used = 0;
    if (!ParseUInt32(digits, &value, &used, base))
        return false;
    for (const char* p = digits + used; *p; ++p)
        if (!isspace(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

}  // namespace

const KeyNameRow* KeyNameGroup(int group, unsigned* count)
{
    *count = group == 1 ? kGroup1Count : kGroup2Count;
    return group == 1 ? kGroup1 : kGroup2;
}

VString KeyNameFromCode(uint32_t code)
{
    const KeyNameRow* row = FindCode(kGroup1, kGroup1Count, code);
    if (!row)
        row = FindCode(kGroup2, kGroup2Count, code);
    if (row)
        return VString(row->name);
    VString text;
    text.FormatMessage("0x%1!X!", code);
    return text;
}

int32_t KeyCodeFromName(const char* name)
{
    if (name[0] >= '0' && name[0] <= '9') {
        uint32_t value = 0;
        return ParseKeyNumber(name, value) ? int32_t(value) : -1;
    }
    const KeyNameRow* row = FindName(kGroup1, kGroup1Count, name);
    if (!row)
        row = FindName(kGroup2, kGroup2Count, name);
    return row ? int32_t(row->code) : -1;
}

VString GetKeyModifierText(uint32_t key)
{
    static const KeyNameRow kModifiers[] = {
        {"Alt-", kKeyAlt}, {"Ctrl-", kKeyCtrl}, {"Shift-", kKeyShift},
        {"Extended-", kKeyExtended}, {"Meta-", kKeyMeta},
    };
    VString text;
    for (const KeyNameRow& row : kModifiers)
        if (key & row.code)
            text += row.name;
    return text;
}

int CompareKeyCodes(uint32_t a, uint32_t b)
{
    uint32_t ma = a & kKeyModifierMask, mb = b & kKeyModifierMask;
    if (ma != mb)
        return ma < mb ? -1 : 1;
    if (a != b)
        return a < b ? -1 : 1;
    return 0;
}
