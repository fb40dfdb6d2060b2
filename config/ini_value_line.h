// The value lines of the configuration's ".ini" files and the typed value
// objects that read and write them.
//
// A value is a header line and, for bytes and lists, continuation lines:
//
//   D:"Port"=00000016
//   S:"Hostname"=server one
//   B:"Key"=00000003
//    01 ab ff
//   Z:"Lines"=00000002
//    a
//    b c
//
// Nothing is escaped, so a name may hold neither '"' nor a line break and a
// string or list element no line break: CheckIniName / CheckIniText say so
// before anything is written.
#pragma once

#include <cstdint>

#include "config/profile_kinds.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class VTextFile;

class VIniFileData {
public:
    virtual ~VIniFileData();

    // Each class answers only for its own kind; the others answer false and
    // leave the output untouched.
    virtual bool GetDword(uint32_t& value) const;
    virtual bool GetString(VString& value) const;
    // Null buffer: the size becomes the byte count. Otherwise false, size
    // untouched, when the size is below the count.
    virtual bool GetBinary(void* buffer, uint32_t& size) const;
    virtual bool GetMultiString(VStringArray& value) const;
    virtual void SetDword(uint32_t value);
    virtual void SetString(const VString& value);
    virtual void SetBinary(const void* data, uint32_t size);
    virtual void SetMultiString(const VStringArray& value);
    virtual int GetType() const = 0;
    // False when a line could not be written.
    virtual bool WriteLines(VTextFile& file, const VString& name) const = 0;
};

class VIniFileDataDword : public VIniFileData {
public:
    explicit VIniFileDataDword(uint32_t value) : m_value(value) {}
    bool GetDword(uint32_t& value) const override;
    void SetDword(uint32_t value) override { m_value = value; }
    int GetType() const override { return kProfileDword; }
    bool WriteLines(VTextFile& file, const VString& name) const override;

private:
    uint32_t m_value;
};

class VIniFileDataString : public VIniFileData {
public:
    explicit VIniFileDataString(const VString& value) : m_value(value) {}
    bool GetString(VString& value) const override;
    void SetString(const VString& value) override { m_value = value; }
    int GetType() const override { return kProfileString; }
    bool WriteLines(VTextFile& file, const VString& name) const override;

private:
    VString m_value;
};

class VIniFileDataBinary : public VIniFileData {
public:
    VIniFileDataBinary(const void* data, uint32_t size);
    // A buffer of that size, to be filled through GetData.
    explicit VIniFileDataBinary(uint32_t size);
    ~VIniFileDataBinary() override;
    VIniFileDataBinary(const VIniFileDataBinary&) = delete;
    VIniFileDataBinary& operator=(const VIniFileDataBinary&) = delete;

    bool GetBinary(void* buffer, uint32_t& size) const override;
    void SetBinary(const void* data, uint32_t size) override;
    int GetType() const override { return kProfileBinary; }
    bool WriteLines(VTextFile& file, const VString& name) const override;

    unsigned char* GetData() { return m_data; }
    uint32_t GetSize() const { return m_size; }

private:
    uint32_t m_size;
    unsigned char* m_data;
};

class VIniFileDataStringSz : public VIniFileData {
public:
    VIniFileDataStringSz() {}
    explicit VIniFileDataStringSz(const VStringArray& value) : m_value(value) {}
    bool GetMultiString(VStringArray& value) const override;
    void SetMultiString(const VStringArray& value) override { m_value = value; }
    int GetType() const override { return kProfileMultiString; }
    bool WriteLines(VTextFile& file, const VString& name) const override;

    VStringArray& GetStrings() { return m_value; }

private:
    VStringArray m_value;
};

// Reads one value from the file's current position: true with a new value
// object for the caller; false at the end of the file and at a line that
// does not parse (that line, and continuation lines read, are consumed).
bool ParseIniValueLine(VTextFile& file, VString& name, VIniFileData*& value);

// The reader behind ParseIniValueLine, kept across the values of one file:
// it numbers lines and knows how much of the file can still be unread, so
// that a "B" or "Z" count the file cannot hold is refused before anything
// is allocated.
class VIniValueReader {
public:
    // The file is open for reading; its size is taken now.
    explicit VIniValueReader(VTextFile& file);

    // As ParseIniValueLine. After false, AtEnd tells a clean end of the file
    // from a line that does not parse.
    bool Next(VString& name, VIniFileData*& value);
    bool AtEnd() const { return m_atEnd; }
    // The number of the last line read (1 for the first).
    int GetLineNumber() const { return m_lineNumber; }

private:
    bool ReadLine(VString& line);
    bool CountFits(uint32_t count) const;
    bool ReadBinary(uint32_t count, VIniFileData*& value);
    bool ReadList(uint32_t count, VIniFileData*& value);

    VTextFile& m_file;
    int64_t m_size;
    int64_t m_consumed;   // a lower bound of the bytes read so far
    int m_lineNumber;
    bool m_atEnd;
};

// Whether a name or a text can be stored in a value line: names hold no '"'
// and no line break, strings and list elements no line break.
bool CheckIniName(const char* name);
bool CheckIniText(const VString& text);
bool CheckIniList(const VStringArray& list);
