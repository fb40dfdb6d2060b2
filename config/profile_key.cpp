#include "config/profile_key.h"

#include <string.h>

#include <memory>

#include "config/profile_key_iterator.h"
#include "config/profile_store.h"

bool VProfilePrivateKey::QueryOther(const char*, void*)
{
    return false;
}

bool VProfilePrivateKey::SetOther(const char*, const void*)
{
    return false;
}

VProfileKey::VProfileKey(VProfileStore& store)
    : m_key(store.GetPrivateStore()->CreateRootKey(store.GetRootKeyFlags())), m_flag(false)
{
}

namespace {

class VEmptyProfileKey : public VProfilePrivateKey {
public:
    explicit VEmptyProfileKey(const VReportMessageParams* error)
    {
        if (error)
            m_lastError = *error;
    }
    bool QueryDword(const char*, DWORD&) override { return false; }
    bool QueryString(const char*, VString&) override { return false; }
    bool QueryBinary(const char*, void*, uint32_t&) override { return false; }
    bool QueryMultiString(const char*, VStringArray&) override { return false; }
    bool SetDword(const char*, DWORD) override { return false; }
    bool SetString(const char*, const VString&) override { return false; }
    bool SetBinary(const char*, const void*, uint32_t) override { return false; }
    bool SetMultiString(const char*, const VStringArray&) override { return false; }
    bool DeleteValue(const char*) override { return false; }
    bool DeleteSubKey(const char*) override { return false; }
    bool SubKeyExists(const char*) override { return false; }
    bool IsWritable() override { return false; }
    VReportMessageParams* GetLastError() override { return &m_lastError; }
    void Flush() override {}
    void MergePersonalData(const char*) override {}
    VProfilePrivateKey* OpenSubKey(const char*, const VFilePermissions*, unsigned) override
    {
        return new VEmptyProfileKey(&m_lastError);
    }
    VProfilePrivateKeyIterator* CreateIterator(bool) override { return new Iterator(); }

private:
    class Iterator : public VProfilePrivateKeyIterator {
    public:
        bool NextName(VString&) override { return false; }
        bool Next(VString&, int&) override { return false; }
    };

    VReportMessageParams m_lastError;
};

bool IsValidKeyPart(const char* part, size_t length)
{
    if (length == 0 || (length == 1 && part[0] == '.') || (length == 2 && part[0] == '.' && part[1] == '.'))
        return false;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)part[i];
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

VProfilePrivateKey* OpenChecked(VProfilePrivateKey* parent, const char* name,
                                const VFilePermissions* permissions, unsigned flags)
{
    if (IsValidKeyPath(name))
        return parent->OpenSubKey(name, permissions, flags);
    VReportMessageParams error(kErrorKeyNameRefused);
    error.AddArgument(name ? name : "");
    return CreateEmptyProfileKey(&error);
}

}  // namespace

bool IsValidKeyPath(const char* name)
{
    if (!name || !*name)
        return false;
    for (;;) {
        const char* end = strpbrk(name, "/\\");
        size_t length = end ? (size_t)(end - name) : strlen(name);
        if (!IsValidKeyPart(name, length))
            return false;
        if (!end)
            return true;
        name = end + 1;
    }
}

VProfilePrivateKey* CreateEmptyProfileKey(const VReportMessageParams* error)
{
    return new VEmptyProfileKey(error);
}

VProfileKey::VProfileKey(VProfileKey& parent, const char* name, unsigned flags)
    : m_key(OpenChecked(parent.m_key, name, nullptr, flags)), m_flag(false)
{
}

VProfileKey::VProfileKey(VProfileKey& parent, const char* name,
                         const VFilePermissions* permissions, unsigned flags)
    : m_key(OpenChecked(parent.m_key, name, permissions, flags)), m_flag(false)
{
}

VProfileKey::~VProfileKey()
{
    delete m_key;
}

bool VProfileKey::QueryDword(const char* name, DWORD& value) { return m_key->QueryDword(name, value); }
bool VProfileKey::QueryString(const char* name, VString& value) { return m_key->QueryString(name, value); }
bool VProfileKey::QueryBinary(const char* name, void* buffer, uint32_t& size)
{
    return m_key->QueryBinary(name, buffer, size);
}
bool VProfileKey::QueryMultiString(const char* name, VStringArray& value)
{
    return m_key->QueryMultiString(name, value);
}
bool VProfileKey::QueryOther(const char* name, void* value) { return m_key->QueryOther(name, value); }
bool VProfileKey::SetDword(const char* name, DWORD value) { return m_key->SetDword(name, value); }
bool VProfileKey::SetString(const char* name, const VString& value) { return m_key->SetString(name, value); }
bool VProfileKey::SetBinary(const char* name, const void* data, uint32_t size)
{
    return m_key->SetBinary(name, data, size);
}
bool VProfileKey::SetMultiString(const char* name, const VStringArray& value)
{
    return m_key->SetMultiString(name, value);
}
bool VProfileKey::SetOther(const char* name, const void* value) { return m_key->SetOther(name, value); }
bool VProfileKey::DeleteValue(const char* name) { return m_key->DeleteValue(name); }
bool VProfileKey::DeleteSubKey(const char* name) { return IsValidKeyPath(name) && m_key->DeleteSubKey(name); }
bool VProfileKey::SubKeyExists(const char* name) { return IsValidKeyPath(name) && m_key->SubKeyExists(name); }
bool VProfileKey::IsWritable() { return m_key->IsWritable(); }
VReportMessageParams* VProfileKey::GetLastError() { return m_key->GetLastError(); }
void VProfileKey::Flush() { m_key->Flush(); }
void VProfileKey::MergePersonalData(const char* path) { m_key->MergePersonalData(path); }
VProfilePrivateKeyIterator* VProfileKey::CreateIterator(bool values) { return m_key->CreateIterator(values); }

bool VProfileKey::CopyValuesFrom(VProfileKey& source, const char* path)
{
    auto failed = [&](const char* value) {
        if (!GetLastError()->GetCode()) {
            GetLastError()->Reset(kErrorValueNotCopied);
            GetLastError()->AddArgument(value);
            GetLastError()->AddArgument(path);
        }
        return false;
    };
    {
        VProfileKeyIterator values(source, true);
        VString name;
        int kind = 0;
        while (values.Next(name, kind)) {
            const char* n = name.GetString();
            bool copied = false;
            switch (kind) {
            case kProfileDword: {
                DWORD value = 0;
                copied = source.QueryDword(n, value) && SetDword(n, value);
                break;
            }
            case kProfileString: {
                VString value;
                copied = source.QueryString(n, value) && SetString(n, value);
                break;
            }
            case kProfileBinary: {
                uint32_t size = 0;
                if (!source.QueryBinary(n, nullptr, size))
                    break;
                std::unique_ptr<unsigned char[]> buffer(new unsigned char[size ? size : 1]);
                copied = source.QueryBinary(n, buffer.get(), size) && SetBinary(n, buffer.get(), size);
                break;
            }
            case kProfileMultiString: {
                VStringArray value;
                copied = source.QueryMultiString(n, value) && SetMultiString(n, value);
                break;
            }
            default:
                break;
            }
            if (!copied)
                return failed(n);
        }
    }
    VProfileKeyIterator subKeys(source, false);
    VString name;
    while (subKeys.NextName(name)) {
        VProfileKey from(source, name.GetString(), 0);
        VProfileKey to(*this, name.GetString(), 0);
        VString below = *path ? VString(path) + "/" + name : name;
        if (!to.CopyValuesFrom(from, below.GetString())) {
            if (to.GetLastError()->GetCode())
                *GetLastError() = *to.GetLastError();
            return false;
        }
    }
    return true;
}
