// IString: hands text back to a caller without knowing the caller's width.
//
// Not reference counted. A function that produces text takes an IString*;
// the caller passes a VStringI or a VUnicodeStringI and reads the result
// through the VString / VUnicodeString base. Text leaves an IString only by
// CopyTo, which passes the kind along, so a secure source arrives secure.
#pragma once

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class IString {
public:
    virtual ~IString() {}
    virtual bool IsEmpty() const = 0;
    virtual void AssignNarrow(const char* text, int kind) = 0;
    virtual void AssignWide(const wchar_t* text, int kind) = 0;
    virtual void AssignNarrowN(const char* text, int length, int kind) = 0;
    virtual void AssignWideN(const wchar_t* text, int length, int kind) = 0;
    virtual void CopyTo(IString* target) const = 0;
    virtual void AppendWide(const wchar_t* text) = 0;
    virtual void AppendNarrow(const char* text) = 0;
    virtual void AppendWideN(const wchar_t* text, int length) = 0;
    virtual void AppendNarrowN(const char* text, int length) = 0;
};

class VStringI : public VString, public IString {
public:
    VStringI() {}
    VStringI(const VString& s) : VString(s) {}
    VStringI(const VUnicodeString& s) : VString(s) {}
    VStringI(const wchar_t* text) : VString(text) {}
    VStringI(const wchar_t* text, int count, int kind) : VString(text, count, kind) {}
    VStringI(const char* text) : VString(text) {}
    VStringI(const char* text, int length, int kind) : VString(text, length, kind) {}
    VStringI(const VStringI& other) : VString(other), IString() {}
    VStringI& operator=(const VStringI& other)
    {
        VString::operator=(other);
        return *this;
    }
    using VString::operator=;
    ~VStringI() override {}

    bool IsEmpty() const override;
    void AssignNarrow(const char* text, int kind) override;
    void AssignWide(const wchar_t* text, int kind) override;
    void AssignNarrowN(const char* text, int length, int kind) override;
    void AssignWideN(const wchar_t* text, int length, int kind) override;
    void CopyTo(IString* target) const override;
    void AppendWide(const wchar_t* text) override;
    void AppendNarrow(const char* text) override;
    void AppendWideN(const wchar_t* text, int length) override;
    void AppendNarrowN(const char* text, int length) override;
};

class VUnicodeStringI : public VUnicodeString, public IString {
public:
    VUnicodeStringI() {}
    VUnicodeStringI(const VUnicodeString& s) : VUnicodeString(s) {}
    VUnicodeStringI(const VString& s) : VUnicodeString(s) {}
    VUnicodeStringI(const wchar_t* text) : VUnicodeString(text) {}
    VUnicodeStringI(const wchar_t* text, int count, int kind) : VUnicodeString(text, count, kind) {}
    VUnicodeStringI(const char* text) : VUnicodeString(text) {}
    VUnicodeStringI(const char* text, int length, int kind) : VUnicodeString(text, length, kind) {}
    VUnicodeStringI(const VUnicodeStringI& other) : VUnicodeString(other), IString() {}
    VUnicodeStringI& operator=(const VUnicodeStringI& other)
    {
        VUnicodeString::operator=(other);
        return *this;
    }
    using VUnicodeString::operator=;
    ~VUnicodeStringI() override {}

    bool IsEmpty() const override;
    void AssignNarrow(const char* text, int kind) override;
    void AssignWide(const wchar_t* text, int kind) override;
    void AssignNarrowN(const char* text, int length, int kind) override;
    void AssignWideN(const wchar_t* text, int length, int kind) override;
    void CopyTo(IString* target) const override;
    void AppendWide(const wchar_t* text) override;
    void AppendNarrow(const char* text) override;
    void AppendWideN(const wchar_t* text, int length) override;
    void AppendNarrowN(const char* text, int length) override;
};
