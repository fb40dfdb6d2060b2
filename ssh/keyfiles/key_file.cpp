#include "ssh/keyfiles/key_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/text/istring.h"
#include "foundation/base/platform_utils.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/containers/varray.h"
#include "foundation/files/vfile.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keys/key_model.h"
#include "ssh/ssh_errors.h"

namespace SSH2 {

const GUID kFormatRfc4716PublicKey = {0xC71790BD, 0x4575, 0x4B14, {0x8A, 0x7F, 0x01, 0xDF, 0x11, 0x98, 0xB1, 0x36}};
const GUID kFormatOpenSSHv1PrivateKey = {0x2321C477, 0x7640, 0x4F4E, {0xB2, 0x29, 0x2E, 0x8C, 0xC4, 0x17, 0x8C, 0x07}};
const GUID kFormatOpenSSHPemPrivateKey = {0x367C94B8, 0x1196, 0x4913, {0xB4, 0xA2, 0x93, 0x3C, 0x4D, 0x49, 0x2F, 0xFA}};
const GUID kFormatOpenSSHPublicKey = {0xB444D2D9, 0xA91D, 0x42A9, {0x87, 0xF6, 0x7B, 0x30, 0xB2, 0x8E, 0x34, 0x45}};
const GUID kFormatOwnPrivateKey = {0x915DA9A6, 0x997A, 0x4583, {0xA4, 0x68, 0xC8, 0x7D, 0x3E, 0x63, 0x0F, 0xB0}};
const GUID kFormatSSH1PrivateKey = {0xB0D8ED9E, 0x2C0C, 0x4E18, {0x94, 0x1C, 0x72, 0x87, 0x45, 0x16, 0xE1, 0x88}};
const GUID kFormatSSH1PublicKey = {0xBD0532D6, 0x343B, 0x4F93, {0xB1, 0xBD, 0x68, 0x41, 0x6F, 0xAB, 0xBA, 0x7A}};

namespace {

struct FormatRow {
    GUID format;
    KeyFileFactory factory;
};

VArray<KeyFileReader>& Readers()
{
    static VArray<KeyFileReader> readers;
    return readers;
}

VArray<FormatRow>& Formats()
{
    static VArray<FormatRow> formats;
    return formats;
}

bool SameGuid(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

KeyStore* OfferToReaders(const char* path, const unsigned char* data, uint32_t length, bool flag,
                         VReportMessageParams& error)
{
    for (KeyFileReader reader : Readers()) {
        VUnknownPointer<KeyStore> store(reader(path, data, length, flag, error));
        if (!store)
            continue;
        store->SetPath(path);
        VReportMessageParams* storeError = store->GetError();
        if (storeError && storeError->GetCode() != 0) {
            error = *storeError;
            return nullptr;
        }
        return store.Detach();
    }
    error = MakeSshError(kErrUnknownFileFormat);
    return nullptr;
}

}  // namespace

// ---- KeyStore

KeyStore::KeyStore() : m_beforeFirst(true) {}

KeyStore::~KeyStore() {}

bool KeyStore::CheckPassphrase(const wchar_t*)
{
    return false;
}

bool KeyStore::MoveNext()
{
    if (m_beforeFirst) {
        m_beforeFirst = false;
        return true;
    }
    SetError(MakeSshError(kErrNotFound));
    return false;
}

void KeyStore::CopyAttributesTo(KeyBase* key) const
{
    if (!key)
        return;
    VStringI name, value;
    for (unsigned i = 0; GetAttributeAt(i, &name, &value); i++)
        key->SetAttribute(name.GetString(), value.GetString());
}

// ---- Registry and opening

void RegisterKeyFileReader(KeyFileReader reader)
{
    Readers().Add(reader);
}

void ClearKeyFileReaders()
{
    Readers().RemoveAll();
}

void RegisterKeyFileFormat(const GUID& format, KeyFileFactory factory)
{
    for (FormatRow& row : Formats()) {
        if (SameGuid(row.format, format)) {
            row.factory = factory;
            return;
        }
    }
    FormatRow row;
    row.format = format;
    row.factory = factory;
    Formats().Add(row);
}

KeyStore* OpenKeyFile(const char* path, VReportMessageParams& error, bool flag)
{
    // The file may hold a private key in the clear: its bytes live in
    // storage that is wiped when freed.
    VFile file;
    if (!file.Open(path, kAccessRead, kOpenExisting)) {
        error = MakeSshError(GetErrno());
        return nullptr;
    }
    int64_t size = file.GetSize();
    if (size < 0 || size > 0x7FFFFFFF) {
        error = MakeSshError(size < 0 ? GetErrno() : kErrFileFormatIncorrect);
        return nullptr;
    }
    VUnknownPointer<VBasicBuffer> data(new VBasicBuffer((uint32_t)size + 1, true));
    uint32_t done = 0;
    while (done < (uint32_t)size) {
        int got = 0;
        if (!file.Read(data->GetData() + done, (unsigned)((uint32_t)size - done), &got) || got <= 0) {
            error = MakeSshError(got == 0 ? kErrFileFormatIncorrect : GetErrno());
            return nullptr;
        }
        done += (uint32_t)got;
    }
    data->SetDataLength(done);
    return OfferToReaders(path, data->GetData(), done, flag, error);
}

KeyStore* OpenKeyData(IBuffer* data, VReportMessageParams& error, bool flag)
{
    static const unsigned char kNothing = 0;
    const unsigned char* bytes = data && data->GetDataLength() ? data->GetData() : &kNothing;
    return OfferToReaders("", bytes, data ? data->GetDataLength() : 0, flag, error);
}

KeyStore* CreateKeyFileForFormat(const GUID& format, const char* path)
{
    for (const FormatRow& row : Formats()) {
        if (SameGuid(row.format, format))
            return row.factory ? row.factory(path) : nullptr;
    }
    return nullptr;
}

// ---- Text helpers

bool ReadKeyFileLine(const unsigned char*& cursor, uint32_t& remaining, VString& line)
{
    if (remaining == 0)
        return false;
    uint32_t n = 0;
    while (n < remaining && cursor[n] != '\r' && cursor[n] != '\n')
        n++;
    line = VString(reinterpret_cast<const char*>(cursor), (int)n, line.GetKind());
    uint32_t skip = n;
    if (skip < remaining) {
        if (cursor[skip] == '\r' && skip + 1 < remaining && cursor[skip + 1] == '\n')
            skip += 2;
        else
            skip += 1;
    }
    cursor += skip;
    remaining -= skip;
    return true;
}

void SkipUtf8Mark(const unsigned char*& cursor, uint32_t& remaining)
{
    if (remaining >= 3 && cursor[0] == 0xEF && cursor[1] == 0xBB && cursor[2] == 0xBF) {
        cursor += 3;
        remaining -= 3;
    }
}

bool CreateKeyFile(VFile& file, const char* path, int mode)
{
    file.SetPermissions(VFilePermissions(mode));
    if (!file.Open(path, kAccessWrite, kCreateAlways))
        return false;
    // An existing file keeps its old mode through O_CREAT; a key file must
    // not stay readable by others when it is rewritten.
    if (fchmod(file.GetDescriptor(), (mode_t)mode) != 0) {
        int saved = errno;
        file.Close();
        errno = saved;
        return false;
    }
    return true;
}

ReplacingKeyFile::~ReplacingKeyFile()
{
    if (!m_file)
        return;
    int saved = errno;
    m_file->Close();
    delete m_file;
    unlink(m_temporary.GetString());
    errno = saved;
}

bool ReplacingKeyFile::Open(const char* path, int mode)
{
    m_target = path ? path : "";
    VString pattern = m_target + ".XXXXXX";
    std::vector<char> name(pattern.GetString(), pattern.GetString() + pattern.GetLength() + 1);
    int fd = mkstemp(name.data());
    if (fd < 0)
        return false;
    close(fd);
    m_temporary = name.data();
    m_file = new VFile();
    if (!CreateKeyFile(*m_file, m_temporary.GetString(), mode)) {
        int saved = errno;
        delete m_file;
        m_file = nullptr;
        unlink(m_temporary.GetString());
        errno = saved;
        return false;
    }
    return true;
}

bool ReplacingKeyFile::Commit()
{
    if (!m_file)
        return false;
    bool ok = fsync(m_file->GetDescriptor()) == 0;
    int saved = errno;
    m_file->Close();
    delete m_file;
    m_file = nullptr;
    if (ok && rename(m_temporary.GetString(), m_target.GetString()) == 0)
        return true;
    if (ok)
        saved = errno;
    unlink(m_temporary.GetString());
    errno = saved;
    return false;
}

VString Utf8ToLocal(const char* text, int length)
{
    return VString(Utf8ToUnicode(text, (size_t)length));
}

VString LocalToUtf8(const VString& text)
{
    return LocaleToUtf8(text.GetString(), (size_t)text.GetLength());
}

}  // namespace SSH2
