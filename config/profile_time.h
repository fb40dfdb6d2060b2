// Times as configuration values, stored as readable UTC text
// "YYYY:MM:DD:hh:mm:ss:mmm" (the milliseconds always 000).
#pragma once

#include "config/profile_values.h"
#include "foundation/base/platform_types.h"

class VProfileTimeSz : public VProfileSz {
public:
    // The string rule, then the time parse.
    virtual bool ParseTime(FILETIME& out, const VString& text, IProfileTextParser* parser,
                           VReportMessageParams& errors);
    virtual bool ReadTime(VProfileKey* key, const char* name, FILETIME& out);
    // Nothing is written when the time has no calendar form.
    virtual void WriteTime(VProfileKey* key, const char* name, const FILETIME& time);
};

// The stored text of a time; false when it has no calendar form.
bool FormatProfileTime(const FILETIME& time, VString& text);
// Seven ":"-separated unsigned decimal fields within their ranges; out is
// written only on success.
bool ParseProfileTime(const char* text, FILETIME& out);

template <>
class VProfile2<FILETIME, VProfileTimeSz> : public VProfileTimeSz, public FILETIME {
public:
    VProfile2() : FILETIME{0, 0}, m_saved{0, 0} {}

    bool LoadFromText(const VString& text, IProfileTextParser* parser,
                      VReportMessageParams& errors) override;
    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    VProfileData* GetMember(int) override { return this; }
    // Scripts see and set the time text; a text that does not parse is
    // refused with "Syntax error parsing time string."
    bool ToVariant(IProfileVariant* variant, VReportMessageParams& errors) override;
    bool FromVariant(IProfileVariant* variant, VReportMessageParams& errors) override;
    virtual bool Read(VProfileKey* key);

    const FILETIME& GetValue() const { return *this; }

protected:
    FILETIME m_saved;
};

class VProfileTime : public VProfile2<FILETIME, VProfileTimeSz> {
public:
    void SetValue(const FILETIME& time);
    bool Equals(const FILETIME& time) const;
};
