#include "config/profile_time.h"

#include <cstdlib>

#include "foundation/time/time_functions.h"
#include "foundation/text/tokenize.h"

namespace {

const uint32_t kErrorTimeSyntax = 0xE1040079u;

bool SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

bool ParseField(const VString& piece, unsigned low, unsigned high, uint16_t& out)
{
    const char* p = piece.GetString();
    if (!*p)
        return false;
    unsigned long value = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (unsigned long)(*p - '0');
        if (value > high)
            return false;
    }
    if (value < low)
        return false;
    out = (uint16_t)value;
    return true;
}

}  // namespace

bool FormatProfileTime(const FILETIME& time, VString& text)
{
    VSystemTime st;
    if (!FileTimeToSystemTime(time, &st))
        return false;
    text.FormatMessage("%1!04d!:%2!02d!:%3!02d!:%4!02d!:%5!02d!:%6!02d!:%7!03d!", (int)st.wYear,
                       (int)st.wMonth, (int)st.wDay, (int)st.wHour, (int)st.wMinute, (int)st.wSecond,
                       (int)st.wMilliseconds);
    return true;
}

bool ParseProfileTime(const char* text, FILETIME& out)
{
    VArray<VString> pieces;
    SplitString(text ? text : "", pieces, ':');
    if (pieces.GetCount() != 7)
        return false;
    VSystemTime st = {};
    if (!ParseField(pieces[0], 1601, 30827, st.wYear) || !ParseField(pieces[1], 1, 12, st.wMonth) ||
        !ParseField(pieces[2], 1, 31, st.wDay) || !ParseField(pieces[3], 0, 23, st.wHour) ||
        !ParseField(pieces[4], 0, 59, st.wMinute) || !ParseField(pieces[5], 0, 59, st.wSecond) ||
        !ParseField(pieces[6], 0, 999, st.wMilliseconds))
        return false;
    FILETIME time;
    if (!st.ToFileTime(&time))
        return false;
    out = time;
    return true;
}

bool VProfileTimeSz::ParseTime(FILETIME& out, const VString& text, IProfileTextParser* parser,
                               VReportMessageParams& errors)
{
    VString plain;
    if (!ParseProfileString(parser, text, plain, errors))
        return false;
    return ParseProfileTime(plain.GetString(), out);
}

bool VProfileTimeSz::ReadTime(VProfileKey* key, const char* name, FILETIME& out)
{
    VString text;
    return ReadString(key, name, text) && ParseProfileTime(text.GetString(), out);
}

void VProfileTimeSz::WriteTime(VProfileKey* key, const char* name, const FILETIME& time)
{
    VString text;
    if (FormatProfileTime(time, text))
        WriteString(key, name, text);
}

bool VProfile2<FILETIME, VProfileTimeSz>::LoadFromText(const VString& text, IProfileTextParser* parser,
                                                       VReportMessageParams& errors)
{
    FILETIME time;
    if (!ParseTime(time, text, parser, errors))
        return false;
    static_cast<FILETIME&>(*this) = time;
    m_saved = time;
    m_modified = false;
    return true;
}

void VProfile2<FILETIME, VProfileTimeSz>::Save(VProfileKey* key, bool force)
{
    if (force || m_modified || IsChanged())
        WriteTime(key, m_name.GetString(), *this);
    m_saved = *this;
}

bool VProfile2<FILETIME, VProfileTimeSz>::IsChanged()
{
    return !SameTime(*this, m_saved);
}

void VProfile2<FILETIME, VProfileTimeSz>::Commit()
{
    if (IsChanged())
        m_modified = true;
    m_saved = *this;
}

void VProfile2<FILETIME, VProfileTimeSz>::Revert()
{
    static_cast<FILETIME&>(*this) = m_saved;
}

void VProfile2<FILETIME, VProfileTimeSz>::CopyFrom(const VProfileData& other)
{
    static_cast<FILETIME&>(*this) = static_cast<const FILETIME&>(static_cast<const VProfile2&>(other));
}

bool VProfile2<FILETIME, VProfileTimeSz>::ToVariant(IProfileVariant* variant, VReportMessageParams& errors)
{
    VString text;
    if (!FormatProfileTime(*this, text)) {
        errors = VReportMessageParams(kErrorTimeSyntax);
        return false;
    }
    variant->SetString(text, errors);
    return true;
}

bool VProfile2<FILETIME, VProfileTimeSz>::FromVariant(IProfileVariant* variant,
                                                      VReportMessageParams& errors)
{
    VString text;
    if (!variant->GetString(text, errors))
        return false;
    FILETIME time;
    if (!ParseProfileTime(text.GetString(), time)) {
        errors = VReportMessageParams(kErrorTimeSyntax);
        return false;
    }
    static_cast<FILETIME&>(*this) = time;
    return true;
}

bool VProfile2<FILETIME, VProfileTimeSz>::Read(VProfileKey* key)
{
    return ReadTime(key, m_name.GetString(), *this);
}

void VProfileTime::SetValue(const FILETIME& time)
{
    static_cast<FILETIME&>(*this) = time;
}

bool VProfileTime::Equals(const FILETIME& time) const
{
    return SameTime(*this, time);
}
