// Fixtures of the key tests: the key library's registries, key files made
// by ssh-keygen and openssl, and small readers for what those tools write.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/text/base64.h"
#include "foundation/text/istring.h"
#include "ssh/keys/der_codec.h"
#include "ssh/crypto/hashes.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/keyfiles/openssh_public_key_file.h"
#include "ssh/keyfiles/rfc4716_file.h"
#include "ssh/transport/ssh_packet.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace keytest {

// The static flag lets each suite call this in its own set-up while the registries are filled once
// per process. It has to run before a key is created by type name or a key file is opened.
inline void SetUpKeyLibrary()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SSH2::RegisterBuiltinHashers();
    SSH2::RegisterBuiltinPrivateKeyTypes();
    SSH2::RegisterKeyFileReader(SSH2::ReadStandardKeyFile);
    SSH2::RegisterKeyFileReader(SSH2::ReadOpenSSHPublicKeyFile);
    SSH2::RegisterKeyFileFormat(SSH2::kFormatRfc4716PublicKey, SSH2::NewStandardKeyFile);
    SSH2::RegisterKeyFileFormat(SSH2::kFormatOpenSSHPublicKey, SSH2::NewOpenSSHPublicKeyFile);
}

// A nonzero exit is recorded as a failure without ending the test, so the caller still gets
// whatever the tool printed.
inline std::string Tool(const std::vector<std::string>& args, const std::string& input = std::string())
{
    twtest::ProcessResult result = twtest::RunProcess(args, input);
    EXPECT_EQ(result.exitCode, 0) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << result.errors;
    return result.output;
}

inline std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

inline std::string Bytes(const unsigned char* data, int32_t length)
{
    return std::string(reinterpret_cast<const char*>(data), (size_t)length);
}

// Reads from offset 0 and not from the read position, so a packet that has been partly read still
// gives its whole blob. Null gives an empty string.
inline std::string BlobOf(SSH2::SSHPacket* packet)
{
    return packet ? Bytes(packet->GetPointerAt(0), packet->GetLength()) : std::string();
}

inline std::string Base64(const std::string& bytes)
{
    VString text;
    Base64Encode(text, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned)bytes.size());
    return text.GetString();
}

inline std::string Unbase64(const std::string& text)
{
    // Decoded bytes never outnumber the base64 characters, so the text's size is room enough.
    // `length` goes in as the capacity and comes back as the count written: "QUJD" starts with 4
    // and ends with 3.
    std::string out(text.size(), '\0');
    unsigned length = (unsigned)out.size();
    Base64Decode(reinterpret_cast<unsigned char*>(&out[0]), &length, VString(text.c_str()));
    out.resize(length);
    return out;
}

// The body of a PEM-style file between its BEGIN and END lines.
inline std::string PemBody(const std::string& text)
{
    // The first match is the tail of the BEGIN line, and its 6 characters are skipped. In
    // "-----BEGIN X-----\nQUJD\n-----END X-----" begin is 12 and end is 23, so the 5 characters
    // from 18 on are decoded, line break included.
    size_t begin = text.find("-----\n");
    size_t end = text.find("-----END");
    if (begin == std::string::npos || end == std::string::npos)
        return std::string();
    return Unbase64(text.substr(begin + 6, end - begin - 6));
}

// "ssh-keygen -t <type> [-b bits]" into the folder; returns the key's path.
inline std::string KeyGen(const twtest::TempDir& dir, const std::string& type, const std::string& bits,
                          const std::string& name, bool pem = false)
{
    std::string path = dir.File(name);
    // The empty -N passphrase leaves the key unencrypted and keeps the tool from prompting.
    // ssh-keygen also asks before it overwrites a file, so `name` must be new in the folder.
    std::vector<std::string> args = {"ssh-keygen", "-q", "-t", type, "-N", "", "-C", name + "@tarnwick.example",
                                     "-f", path};
    if (!bits.empty()) {
        args.push_back("-b");
        args.push_back(bits);
    }
    // Without -m, current ssh-keygen versions write the "openssh-key-v1" format that
    // ReadOpenSSHPrivateFile expects.
    if (pem) {
        args.push_back("-m");
        args.push_back("PEM");
    }
    Tool(args);
    return path;
}

// Returns a key that the caller must delete, or null when the blob has no readable name, names an
// unknown type or does not load.
inline SSH2::PublicKey* LoadBlob(const std::string& blob)
{
    SSH2::SSHPacket reader(blob.data(), (int32_t)blob.size());
    SSH2::SSHPacketNoThrowGuard guard(reader);
    VString name;
    if (!reader.GetString(name))
        return nullptr;
    // The name was read just to pick the class. The key's own LoadBlob gets the blob from its
    // start, name included.
    reader.SetReadPosition(0);
    SSH2::PublicKey* key = SSH2::CreatePublicKey(name.GetString());
    if (key && !key->LoadBlob(reader)) {
        delete key;
        return nullptr;
    }
    return key;
}

// The public key of an OpenSSH ".pub" line.
inline SSH2::PublicKey* KeyFromLine(const std::string& line)
{
    return SSH2::ParseOpenSSHPublicKeyLine(VString(Trim(line).c_str()));
}

// An unencrypted "openssh-key-v1" file: its public blob and its private
// section with the section's length in front.
struct OpenSSHPrivateFile {
    std::string publicBlob;
    std::string section;
};

inline OpenSSHPrivateFile ReadOpenSSHPrivateFile(const std::string& path)
{
    OpenSSHPrivateFile file;
    std::string bytes = PemBody(twtest::ReadFileContents(path));
    // The explicit length of 15 takes in the zero byte that ends the magic; built from the bare
    // literal, the string would stop at 14.
    const std::string magic("openssh-key-v1\0", 15);
    // Another kind of file leaves both strings empty. LoadOpenSSHPrivateKey then gets null from
    // LoadBlob and returns null itself.
    if (bytes.compare(0, magic.size(), magic) != 0)
        return file;
    SSH2::SSHPacket packet(bytes.data() + magic.size(), (int32_t)(bytes.size() - magic.size()));
    SSH2::SSHPacketNoThrowGuard guard(packet);
    VString cipher, kdf, options, publicBlob;
    uint32_t count = 0;
    // The fields must be read in the order the file stores them. The key count is read to step
    // over it, and one public blob is taken whatever the count says.
    packet.GetString(cipher);
    packet.GetString(kdf);
    packet.GetString(options);
    packet.GetUInt32(count);
    packet.GetString(publicBlob);
    file.publicBlob = std::string(publicBlob.GetString(), (size_t)publicBlob.GetLength());
    // The read pointer stands before the private section's four length bytes, so they stay in
    // `section`, where LoadOpenSSHv1 gets them.
    file.section = Bytes(packet.GetReadPointer(), packet.GetRemaining());
    return file;
}

// A private key loaded from an ssh-keygen file through LoadOpenSSHv1.
inline SSH2::PrivateKey* LoadOpenSSHPrivateKey(const std::string& path)
{
    OpenSSHPrivateFile file = ReadOpenSSHPrivateFile(path);
    std::unique_ptr<SSH2::PublicKey> publicKey(LoadBlob(file.publicBlob));
    if (!publicKey)
        return nullptr;
    // The private key's class follows from the type name of the public key, so the public blob has
    // to load first. The caller owns the result.
    SSH2::PrivateKey* key = SSH2::CreatePrivateKey(publicKey->GetTypeName());
    SSH2::SSHPacket section(file.section.data(), (int32_t)file.section.size());
    if (!key || !key->LoadOpenSSHv1(section, publicKey.get())) {
        delete key;
        return nullptr;
    }
    return key;
}

inline std::string Fingerprint(SSH2::PublicKey* key, int kind)
{
    VStringI text;
    key->GetFingerprint(&text, kind);
    return text.GetString();
}

inline int FileMode(const std::string& path)
{
    struct stat status;
    // The mask keeps the nine permission bits, so results compare directly with values such as
    // 0644. A file that cannot be examined gives -1, which no mode equals.
    return stat(path.c_str(), &status) == 0 ? (int)(status.st_mode & 0777) : -1;
}

}  // namespace keytest
