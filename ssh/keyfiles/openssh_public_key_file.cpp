#include "ssh/keyfiles/openssh_public_key_file.h"

#include <vector>

#include "foundation/text/base64.h"
#include "foundation/text/istring.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/vfile.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keys/key_model.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

int FindUnquotedSpace(const VString& text, int start)
{
    bool quoted = false;
    const int length = text.GetLength();
    for (int i = start; i < length; i++) {
        char c = text[i];
        if (c == '\\' && i + 1 < length && text[i + 1] == '"') {
            i++;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            return i;
    }
    return -1;
}

namespace {

bool IsKeyTypeName(const VString& name)
{
    std::unique_ptr<PublicKey> key(CreatePublicKey(name.GetString()));
    return key != nullptr;
}

}  // namespace

PublicKey* ParseOpenSSHPublicKeyLine(const VString& line)
{
    if (line.IsEmpty() || line[0] == '#')
        return nullptr;
    int space = FindUnquotedSpace(line, 0);
    if (space < 0)
        return nullptr;
    VString type = line.Left(space);
    VString options;
    bool hasOptions = false;
    int keyStart = space + 1;
    if (!IsKeyTypeName(type)) {
        int second = FindUnquotedSpace(line, keyStart);
        if (second < 0)
            return nullptr;
        options = type;
        hasOptions = true;
        type = line.Mid(keyStart, second - keyStart);
        if (!IsKeyTypeName(type))
            return nullptr;
        keyStart = second + 1;
    }
    int keyEnd = FindUnquotedSpace(line, keyStart);
    VString base64 = keyEnd < 0 ? line.Mid(keyStart) : line.Mid(keyStart, keyEnd - keyStart);
    std::vector<unsigned char> blob(base64.GetLength() / 4 * 3 + 3);
    unsigned blobLength = (unsigned)blob.size();
    if (!Base64Decode(blob.data(), &blobLength, base64))
        return nullptr;
    std::unique_ptr<PublicKey> key(CreatePublicKey(type.GetString()));
    SSHPacket packet(blob.data(), (int32_t)blobLength);
    if (!key->LoadBlob(packet))
        return nullptr;
    if (hasOptions)
        key->SetAttribute("Options-OpenSSH", options.GetString());
    if (keyEnd >= 0) {
        VString comment = line.Mid(keyEnd + 1);
        key->SetAttribute("Comment", Utf8ToLocal(comment.GetString(), comment.GetLength()).GetString());
    }
    return key.release();
}

// ---- Store

OpenSSHPublicKeyFile::OpenSSHPublicKeyFile() : m_index(-1) {}

OpenSSHPublicKeyFile::~OpenSSHPublicKeyFile() {}

void OpenSSHPublicKeyFile::AddKey(PublicKey* key)
{
    m_keys.emplace_back(key);
}

bool OpenSSHPublicKeyFile::MoveNext()
{
    if ((size_t)(m_index + 1) < m_keys.size()) {
        m_index++;
        return true;
    }
    m_error = MakeSshError(kErrNotFound);
    return false;
}

PublicKey* OpenSSHPublicKeyFile::GetPublicKey()
{
    if (m_index < 0 || (size_t)m_index >= m_keys.size()) {
        m_error = MakeSshError(kErrNotFound);
        return nullptr;
    }
    return DuplicatePublicKey(m_keys[(size_t)m_index].get());
}

PrivateKey* OpenSSHPublicKeyFile::GetPrivateKey(const wchar_t*)
{
    m_error = MakeSshError(kErrFileFormatIncorrect);
    return nullptr;
}

bool OpenSSHPublicKeyFile::FormatPublicKey(PublicKey* key, VString& text)
{
    if (!key || !key->GetBlob())
        return false;
    SSHPacket* blob = key->GetBlob();
    VString base64;
    Base64Encode(base64, blob->GetPointerAt(0), (unsigned)blob->GetLength());
    VString result = key->GetTypeName();
    result += " ";
    result += base64;
    VStringI comment;
    if (key->GetAttribute("Comment", &comment) || GetAttribute("Comment", &comment)) {
        result += " ";
        result += LocalToUtf8(comment);
    }
    text = result;
    return true;
}

bool OpenSSHPublicKeyFile::SavePublicKey(PublicKey* key)
{
    VString text;
    if (!FormatPublicKey(key, text))
        return false;
    // One line, ended as every line of a text file is (and as OpenSSH's own).
    text += "\n";
    ReplacingKeyFile file;
    if (!file.Open(GetPath().GetString(), 0644)) {
        m_error = MakeSshError(GetErrno());
        return false;
    }
    int written = 0;
    if (!file.File().Write(text.GetString(), (unsigned)text.GetLength(), &written) || written != text.GetLength() ||
        !file.Commit()) {
        m_error = MakeSshError(GetErrno());
        return false;
    }
    return true;
}

bool OpenSSHPublicKeyFile::DeleteKey()
{
    m_error = MakeSshError(kErrCannotDeletePublicKeys);
    return false;
}

KeyStore* ReadOpenSSHPublicKeyFile(const char*, const unsigned char* data, uint32_t length, bool,
                                   VReportMessageParams&)
{
    SkipUtf8Mark(data, length);
    OpenSSHPublicKeyFile* store = nullptr;
    VString line;
    while (ReadKeyFileLine(data, length, line)) {
        PublicKey* key = ParseOpenSSHPublicKeyLine(line);
        if (!key)
            continue;
        if (!store)
            store = new OpenSSHPublicKeyFile();
        store->AddKey(key);
    }
    return store;
}

KeyStore* NewOpenSSHPublicKeyFile(const char* path)
{
    OpenSSHPublicKeyFile* store = new OpenSSHPublicKeyFile();
    store->SetPath(path);
    return store;
}

}  // namespace SSH2
