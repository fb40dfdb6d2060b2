// A key of the configuration store: named values of four kinds (number,
// string, bytes, string list) and sub-keys, over one back end.
//
//   VProfileStore store(nullptr);                        // default INI factory
//   VProfileKey session(*store.GetRootKey(), "Sessions/Work/host", 1);
//   DWORD port = 22;
//   session.QueryDword("Port", port);                    // keeps 22 when absent
//   session.SetString("Hostname", "server one");
//   // closing the key writes its file
//
// Queries that answer false leave the caller's output as it was, so callers
// preset their defaults.
#pragma once

#include <cstdint>

#include "config/profile_kinds.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class VFilePermissions;
class VProfilePrivateKeyIterator;
class VProfileStore;

typedef uint32_t DWORD;

// Flag of OpenSubKey: create the key's folders (INI back end).
const unsigned kProfileKeyCreate = 1;

// A key of one back end.
class VProfilePrivateKey {
public:
    virtual ~VProfilePrivateKey() {}

    virtual bool QueryDword(const char* name, DWORD& value) = 0;
    virtual bool QueryString(const char* name, VString& value) = 0;
    // Null buffer: true and the length. A buffer smaller than the value:
    // false, buffer and size untouched.
    virtual bool QueryBinary(const char* name, void* buffer, uint32_t& size) = 0;
    virtual bool QueryMultiString(const char* name, VStringArray& value) = 0;
    // No back end keeps a fifth kind.
    virtual bool QueryOther(const char* name, void* value);

    virtual bool SetDword(const char* name, DWORD value) = 0;
    virtual bool SetString(const char* name, const VString& value) = 0;
    virtual bool SetBinary(const char* name, const void* data, uint32_t size) = 0;
    virtual bool SetMultiString(const char* name, const VStringArray& value) = 0;
    virtual bool SetOther(const char* name, const void* value);

    virtual bool DeleteValue(const char* name) = 0;
    virtual bool DeleteSubKey(const char* name) = 0;
    virtual bool SubKeyExists(const char* name) = 0;
    virtual bool IsWritable() = 0;
    // The file behind the key has no owner write bit, which root would
    // otherwise write over; false for a back end without one.
    virtual bool HasReadOnlyFile() { return false; }
    // The key's own record of its last error (code 0 when none).
    virtual VReportMessageParams* GetLastError() = 0;
    virtual void Flush() = 0;
    // The path of a personal-data file without its ".ini".
    virtual void MergePersonalData(const char* path) = 0;
    // Never null; failures land in the new key's last error. The new key
    // inherits the read-only flag.
    virtual VProfilePrivateKey* OpenSubKey(const char* name, const VFilePermissions* permissions,
                                           unsigned flags) = 0;
    virtual VProfilePrivateKeyIterator* CreateIterator(bool values) = 0;
};

// "The configuration key name '%1' was refused: ..."
const uint32_t kErrorKeyNameRefused = 0xE10400B1u;
// "The value "%1" of the key "%2" could not be copied."
const uint32_t kErrorValueNotCopied = 0xE10400B8u;

// A sub-key path that stays below its parent, whatever the back end: one or
// more parts joined by "/" or "\", none of them empty, "." or "..", none
// holding a control character. Names read from a settings file or a store
// reach the back ends' path joins, so every key open checks this.
bool IsValidKeyPath(const char* name);

// A key that holds and takes nothing, with `error` (may be null) as its last
// error: what a store without a back end and a refused name open.
VProfilePrivateKey* CreateEmptyProfileKey(const VReportMessageParams* error);

class VProfileKey {
public:
    // The root key of the store.
    explicit VProfileKey(VProfileStore& store);
    // The sub-key of the parent; name may hold several "/"-separated parts.
    // A name that fails IsValidKeyPath gives an empty key whose last error
    // is kErrorKeyNameRefused.
    VProfileKey(VProfileKey& parent, const char* name, unsigned flags);
    VProfileKey(VProfileKey& parent, const char* name, const VFilePermissions* permissions,
                unsigned flags);
    // Closing the key deletes its back-end key (an INI key writes its files).
    virtual ~VProfileKey();
    VProfileKey(const VProfileKey&) = delete;
    VProfileKey& operator=(const VProfileKey&) = delete;

    bool QueryDword(const char* name, DWORD& value);
    bool QueryString(const char* name, VString& value);
    bool QueryBinary(const char* name, void* buffer, uint32_t& size);
    bool QueryMultiString(const char* name, VStringArray& value);
    bool QueryOther(const char* name, void* value);
    bool SetDword(const char* name, DWORD value);
    bool SetString(const char* name, const VString& value);
    bool SetBinary(const char* name, const void* data, uint32_t size);
    bool SetMultiString(const char* name, const VStringArray& value);
    bool SetOther(const char* name, const void* value);
    bool DeleteValue(const char* name);
    // False for a name that fails IsValidKeyPath.
    bool DeleteSubKey(const char* name);
    bool SubKeyExists(const char* name);
    bool IsWritable();
    VReportMessageParams* GetLastError();
    void Flush();
    void MergePersonalData(const char* path);
    // Owned by the caller; normally used through VProfileKeyIterator.
    VProfilePrivateKeyIterator* CreateIterator(bool values);

    // A flag of the caller's own.
    void SetFlag(bool flag) { m_flag = flag; }
    bool GetFlag() const { return m_flag; }

    // Copies the source's values and, recursively, its sub-keys into this
    // key; what exists only here stays. False at the first value that cannot
    // be read or written, with what was copied before kept; a sub-key's
    // error becomes this key's last error, and a value that failed without
    // an error of the back end's is named in one (kErrorValueNotCopied),
    // its key as `path` (this key's name) and the sub-keys below it.
    bool CopyValuesFrom(VProfileKey& source, const char* path = "");

    VProfilePrivateKey* GetPrivateKey() { return m_key; }

private:
    VProfilePrivateKey* m_key;
    bool m_flag;
};
