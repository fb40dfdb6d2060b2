// The base of every configuration value and configuration object: a value
// name, the modified and persistent flags, and the operations that load,
// save, commit and revert it; the carriers through which scripts and text
// reach a value; and the storage-kind classes that move one kind of value
// between a member and a key.
//
// A member keeps its current value and the value last known to be in the
// store. A save writes when forced, when modified (a default was taken, or a
// change was committed) or when current differs from saved; then saved =
// current. Commit and Revert give dialogs their OK and Cancel.
#pragma once

#include <cstdint>

#include "config/profile_key.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

// "'%1' cannot be changed or retrieved because the method does not support
// binary options."
const uint32_t kErrorProfileBinaryOption = 0xE104006Au;
// "Missing open brace for list value specified on line %1."
const uint32_t kErrorProfileMissingBrace = 0xE1040040u;

class VProfileSz;
template <class T, class U>
class VProfile2;

// How scripts get and set one value.
class IProfileVariant {
public:
    virtual ~IProfileVariant() {}
    virtual void SetDword(DWORD value, VReportMessageParams& errors) = 0;
    virtual void SetString(const VString& value, VReportMessageParams& errors) = 0;
    virtual void SetStrings(const VStringArray& value, VReportMessageParams& errors) = 0;
    virtual bool GetDword(DWORD& value, VReportMessageParams& errors) = 0;
    virtual bool GetString(VString& value, VReportMessageParams& errors) = 0;
    virtual bool GetStrings(VStringArray& value, VReportMessageParams& errors) = 0;
    virtual bool HasValue() = 0;
};

// Turns text into values for VProfileData::LoadFromText.
class IProfileTextParser {
public:
    virtual ~IProfileTextParser() {}
    virtual bool ParseString(VString& out, const VString& text, VReportMessageParams& errors,
                             bool flag) = 0;
    virtual bool ParseStringList(VStringArray& out, const VString& text, VReportMessageParams& errors,
                                 bool flag) = 0;
    virtual bool ParseOther(void* out, const VString& text, VReportMessageParams& errors) = 0;
    virtual bool ParseBool(bool& out, const VString& text, VReportMessageParams& errors) = 0;
};

class VProfileData {
public:
    VProfileData();
    VProfileData(const VProfileData& other);
    VProfileData& operator=(const VProfileData& other) = default;
    virtual ~VProfileData();

    // Text for this value; false by default and for binary values.
    virtual bool LoadFromText(const VString& text, IProfileTextParser* parser,
                              VReportMessageParams& errors);
    virtual void Save(VProfileKey* key, bool force) = 0;
    // Current differs from saved.
    virtual bool IsChanged() = 0;
    // A change becomes modified and saved moves along.
    virtual void Commit() = 0;
    virtual void Revert() = 0;
    // The other is of the same class.
    virtual void CopyFrom(const VProfileData& other) = 0;
    // Value classes answer themselves, composites their member.
    virtual VProfileData* GetMember(int index) = 0;
    // A string value (VProfileString) as itself; null for any other.
    virtual VProfile2<VString, VProfileSz>* AsString() { return nullptr; }
    // Both report kErrorProfileBinaryOption and answer false unless a class
    // can carry its value.
    virtual bool ToVariant(IProfileVariant* variant, VReportMessageParams& errors);
    virtual bool FromVariant(IProfileVariant* variant, VReportMessageParams& errors);
    // Around the members' saves of a composite.
    virtual void BeginSave(VProfileKey* key, bool force);
    virtual void EndSave(VProfileKey* key, bool force);
    virtual bool IsModified();
    virtual bool IsPersistent();
    virtual void SetPersistent(bool persistent);
    virtual bool ExportText(IProfileVariant* variant, const void* value, unsigned size,
                            VReportMessageParams& errors);
    virtual bool ImportText(IProfileVariant* variant, void* value, unsigned size,
                            VReportMessageParams& errors);

    void CopyNameAndFlag(const VProfileData& other);
    void SetName(const char* name) { m_name = name; }
    const VString& GetName() const { return m_name; }
    void SetModified(bool modified) { m_modified = modified; }

protected:
    // Gives errors kErrorProfileBinaryOption with the member's name; false.
    bool ReportBinaryOption(VReportMessageParams& errors) const;

    VString m_name;
    bool m_modified;
    bool m_persistent;
};

class VProfileDword : public VProfileData {
public:
    static bool Read(VProfileKey* key, const char* name, DWORD& value);
    void Write(VProfileKey* key, const char* name, DWORD value);
};

class VProfileSz : public VProfileData {
public:
    // The value is a VString.
    bool ExportText(IProfileVariant* variant, const void* value, unsigned size,
                    VReportMessageParams& errors) override;
    bool ImportText(IProfileVariant* variant, void* value, unsigned size,
                    VReportMessageParams& errors) override;

    static bool ReadString(VProfileKey* key, const char* name, VString& value);
    void WriteString(VProfileKey* key, const char* name, const VString& value);
};

class VProfileMultiSz : public VProfileData {
public:
    VProfileMultiSz() : m_listFlag(true) {}

    // The value is a VStringArray.
    bool ImportText(IProfileVariant* variant, void* value, unsigned size,
                    VReportMessageParams& errors) override;
    virtual bool ExportStrings(IProfileVariant* variant, const VStringArray* value, unsigned size,
                               VReportMessageParams& errors);

    static bool Read(VProfileKey* key, const char* name, VStringArray& value);
    void Write(VProfileKey* key, const char* name, const VStringArray& value);

    bool GetListFlag() const { return m_listFlag; }
    void SetListFlag(bool flag) { m_listFlag = flag; }

protected:
    bool m_listFlag;
};

class VProfileBinary : public VProfileData {
public:
    // Bytes never come from text.
    static bool ParseText() { return false; }
    static bool Read(VProfileKey* key, const char* name, void* buffer, uint32_t& size);
    void Write(VProfileKey* key, const char* name, const void* data, uint32_t size);
};

// The string rule: the parser's string, or the text itself when the parser
// finds no list brace; false on any other failure with value untouched.
bool ParseProfileString(IProfileTextParser* parser, const VString& text, VString& value,
                        VReportMessageParams& errors);
