// The simple configuration values: numbers (VProfile<T>), and values kept
// with a saved copy (VProfile2<T, U>, T the value and U its storage kind):
// strings, string lists and binary records.
//
//   VProfile<int> port;
//   port.SetName("Port");
//   port.Load(key, 22);           // 22 and modified when the key lacks it
//   ...
//   port.Save(key, false);        // writes only what must reach the store
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "config/color_scheme.h"
#include "config/profile_data.h"
#include "foundation/text/font_records.h"

// 0 false, 1 true, 2 neither.
struct VTriState {
    int value;

    VTriState() : value(0) {}
    VTriState(int v) : value(v) {}
    bool operator==(const VTriState& other) const { return value == other.value; }
    bool operator!=(const VTriState& other) const { return value != other.value; }
};

// A window's placement record, 44 bytes: eleven 32-bit fields.
struct VWindowPlacement {
    // Every byte is defined: the record is stored as it is in memory.
    uint32_t length = 0;
    uint32_t flags = 0;
    uint32_t showCommand = 0;
    int32_t minX = 0, minY = 0;
    int32_t maxX = 0, maxY = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    VWindowPlacement() = default;
    bool operator!=(const VWindowPlacement& other) const;
    bool operator==(const VWindowPlacement& other) const { return !(*this != other); }
};

static_assert(sizeof(VWindowPlacement) == 44, "VWindowPlacement must keep its 44-byte layout");

// The sixteen custom colours of the colour chooser, 64 bytes.
struct CustomColors {
    uint32_t colors[16];

    bool operator!=(const CustomColors& other) const { return memcmp(colors, other.colors, sizeof colors) != 0; }
    bool operator==(const CustomColors& other) const { return !(*this != other); }
};

static_assert(sizeof(CustomColors) == 64, "CustomColors must keep its 64-byte layout");

// Numbers stored as one DWORD: bool, int, unsigned int, unsigned short,
// short, unsigned char and VTriState.
template <class T>
class VProfile : public VProfileDword {
public:
    VProfile() : m_current(), m_saved(), m_radix(0) {}
    explicit VProfile(T value) : m_current(value), m_saved(value), m_radix(0) {}

    // Binds nothing: the caller has set the name. A null key, or a value
    // missing or of another kind, takes the default and marks it modified.
    void Load(VProfileKey* key, T defaultValue)
    {
        DWORD stored = 0;
        if (Read(key, m_name.GetString(), stored)) {
            m_current = FromDword(stored);
            m_modified = false;
        } else {
            m_current = defaultValue;
            m_modified = true;
        }
        m_saved = m_current;
    }

    T GetValue() const { return m_current; }
    operator T() const { return m_current; }
    void SetValue(T value) { m_current = value; }
    VProfile& operator=(T value)
    {
        m_current = value;
        return *this;
    }
    // The radix of LoadFromText; 0 follows the C library's base 0.
    void SetRadix(int radix) { m_radix = radix; }

    bool LoadFromText(const VString& text, IProfileTextParser* parser,
                      VReportMessageParams& errors) override
    {
        if constexpr (std::is_same<T, bool>::value) {
            bool value = false;
            if (!parser || !parser->ParseBool(value, text, errors))
                return false;
            m_current = value;
        } else {
            m_current = FromDword((DWORD)strtol(text.GetString(), nullptr, m_radix));
        }
        m_saved = m_current;
        m_modified = false;
        return true;
    }

    void Save(VProfileKey* key, bool force) override
    {
        if (force || m_modified || IsChanged())
            Write(key, m_name.GetString(), ToDword(m_current));
        m_saved = m_current;
    }

    bool IsChanged() override { return m_current != m_saved; }
    void Commit() override
    {
        if (IsChanged())
            m_modified = true;
        m_saved = m_current;
    }
    void Revert() override { m_current = m_saved; }
    void CopyFrom(const VProfileData& other) override
    {
        m_current = static_cast<const VProfile&>(other).m_current;
    }
    VProfileData* GetMember(int) override { return this; }

    bool ToVariant(IProfileVariant* variant, VReportMessageParams& errors) override
    {
        if constexpr (std::is_same<T, VTriState>::value) {
            if (m_current.value == 2)
                return true;   // neither: nothing to hand over
            variant->SetDword(m_current.value ? 1 : 0, errors);
        } else {
            variant->SetDword(ToDword(m_current), errors);
        }
        return true;
    }

    bool FromVariant(IProfileVariant* variant, VReportMessageParams& errors) override
    {
        DWORD value = 0;
        if (!variant->GetDword(value, errors))
            return false;
        if constexpr (std::is_same<T, bool>::value || std::is_same<T, VTriState>::value)
            m_current = T(value != 0 ? 1 : 0);
        else
            m_current = FromDword(value);
        return true;
    }

private:
    // Signed types widen with their sign, the others with zeros.
    static DWORD ToDword(T value)
    {
        if constexpr (std::is_same<T, VTriState>::value)
            return (DWORD)(int32_t)value.value;
        else if constexpr (std::is_same<T, bool>::value)
            return value ? 1 : 0;
        else if constexpr (std::is_signed<T>::value)
            return (DWORD)(int32_t)value;
        else
            return (DWORD)value;
    }

    static T FromDword(DWORD value)
    {
        if constexpr (std::is_same<T, VTriState>::value)
            return VTriState((int)value);
        else if constexpr (std::is_same<T, bool>::value)
            return value != 0;
        else
            return (T)value;
    }

    T m_current;
    T m_saved;
    int m_radix;
};

template <class T, class U>
class VProfile2;

// A string; the object is its own current text.
template <>
class VProfile2<VString, VProfileSz> : public VProfileSz, public VString {
public:
    VProfile2() {}
    VProfile2(const VProfile2& other);
    VProfile2& operator=(const VProfile2& other);
    VProfile2& operator=(const char* text)
    {
        SetValue(text);
        return *this;
    }

    // A null key, or a value missing or of another kind, takes the default
    // and marks it modified.
    void Load(VProfileKey* key, const char* defaultText);
    // Without a default: false and current unchanged when there is none.
    virtual bool Read(VProfileKey* key);
    bool Reload(VProfileKey* key);
    void SetValue(const char* text) { VString::operator=(text); }
    void SetValue(const VString& text) { VString::operator=(text); }
    const VString& GetValue() const { return *this; }
    const VString& GetSaved() const { return m_saved; }

    VProfile2* AsString() override { return this; }
    bool LoadFromText(const VString& text, IProfileTextParser* parser,
                      VReportMessageParams& errors) override;
    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    VProfileData* GetMember(int) override { return this; }
    bool ToVariant(IProfileVariant* variant, VReportMessageParams& errors) override;
    bool FromVariant(IProfileVariant* variant, VReportMessageParams& errors) override;

protected:
    VString m_saved;
};

// A list of strings; the object is its own current list.
template <>
class VProfile2<VStringArray, VProfileMultiSz> : public VProfileMultiSz, public VStringArray {
public:
    VProfile2() {}
    VProfile2(const VProfile2& other);
    VProfile2& operator=(const VProfile2& other);

    void Load(VProfileKey* key, const VStringArray& defaultList);
    virtual bool Read(VProfileKey* key);
    void SetValue(const VStringArray& list) { VStringArray::operator=(list); }
    const VStringArray& GetValue() const { return *this; }

    bool LoadFromText(const VString& text, IProfileTextParser* parser,
                      VReportMessageParams& errors) override;
    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    VProfileData* GetMember(int) override { return this; }
    bool ToVariant(IProfileVariant* variant, VReportMessageParams& errors) override;
    bool FromVariant(IProfileVariant* variant, VReportMessageParams& errors) override;

protected:
    VStringArray m_saved;
};

// A record stored as its bytes in memory order, exactly its size; R has
// operator!= as its own comparison.
template <class R>
class VProfile2<R, VProfileBinary> : public VProfileBinary, public R {
public:
    VProfile2() : R(), m_saved(*this) {}
    explicit VProfile2(const R& value) : R(value), m_saved(value) {}
    VProfile2(const VProfile2& other) : VProfileBinary(other), R(other), m_saved(other.m_saved) {}
    VProfile2& operator=(const VProfile2& other)
    {
        CopyNameAndFlag(other);
        m_modified = other.m_modified;
        R::operator=(other);
        m_saved = other.m_saved;
        return *this;
    }

    R& GetValue() { return *this; }
    const R& GetValue() const { return *this; }
    void SetValue(const R& value) { R::operator=(value); }
    const R& GetSaved() const { return m_saved; }

    // The stored value, or the default (modified) when there is none.
    void Load(VProfileKey* key, const R& defaultValue)
    {
        if (Read(key)) {
            m_modified = false;
        } else {
            R::operator=(defaultValue);
            m_modified = true;
        }
        m_saved = *this;
    }

    bool LoadFromText(const VString&, IProfileTextParser*, VReportMessageParams&) override
    {
        return ParseText();
    }

    void Save(VProfileKey* key, bool force) override
    {
        if (force || m_modified || IsChanged())
            Write(key, m_name.GetString(), static_cast<const R*>(this), (uint32_t)sizeof(R));
        m_saved = *this;
    }

    bool IsChanged() override { return static_cast<const R&>(*this) != m_saved; }
    void Commit() override
    {
        if (IsChanged())
            m_modified = true;
        m_saved = *this;
    }
    void Revert() override { R::operator=(m_saved); }
    void CopyFrom(const VProfileData& other) override
    {
        R::operator=(static_cast<const R&>(static_cast<const VProfile2&>(other)));
    }
    VProfileData* GetMember(int) override { return this; }
    bool ToVariant(IProfileVariant* variant, VReportMessageParams& errors) override
    {
        return ExportText(variant, static_cast<const R*>(this), sizeof(R), errors);
    }
    bool FromVariant(IProfileVariant* variant, VReportMessageParams& errors) override
    {
        return ImportText(variant, static_cast<R*>(this), sizeof(R), errors);
    }

    // At most the record's size; a shorter stored value fills the front of
    // the record and leaves the rest as it was.
    virtual bool Read(VProfileKey* key)
    {
        uint32_t size = 0;
        if (!VProfileBinary::Read(key, m_name.GetString(), nullptr, size))
            return false;
        unsigned char* buffer = new unsigned char[size ? size : 1];
        bool ok = VProfileBinary::Read(key, m_name.GetString(), buffer, size);
        if (ok)
            memcpy(static_cast<void*>(static_cast<R*>(this)), buffer, size < sizeof(R) ? size : sizeof(R));
        delete[] buffer;
        return ok;
    }

protected:
    R m_saved;
};

// Takes the value as the loaded one, marked modified so that it is written
// back: for a stored value that was replaced while reading.
template <class V, class T>
void SetRewrittenValue(V& value, const T& loaded)
{
    value.SetValue(loaded);
    value.Commit();
    value.SetModified(true);
}

// Only a stored value of exactly the record's size is taken; a missing,
// shorter, longer or non-binary one gives the default, marked modified so
// that it is written back.
template <class R>
void LoadExactRecord(VProfile2<R, VProfileBinary>& value, VProfileKey* key, const R& defaultValue)
{
    uint32_t size = 0;
    if (VProfileBinary::Read(key, value.GetName().GetString(), nullptr, size) && size == sizeof(R))
        value.Load(key, defaultValue);
    else
        SetRewrittenValue(value, defaultValue);
}

typedef VProfile2<VString, VProfileSz> VProfileString;
typedef VProfile2<VStringArray, VProfileMultiSz> VProfileStringList;
