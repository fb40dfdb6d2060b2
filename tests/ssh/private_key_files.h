// Shared by the private-key file tests: the registries a key file needs,
// opening stores, and the reference tools (ssh-keygen, puttygen).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/text/base64.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/crypto/hashes.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/keyfiles/openssh_pem_private_key.h"
#include "ssh/keyfiles/openssh_public_key_file.h"
#include "ssh/keyfiles/openssh_v1_private_key.h"
#include "ssh/keyfiles/own_ssh2_private_key.h"
#include "ssh/keyfiles/putty_private_key.h"
#include "ssh/keyfiles/rfc4716_file.h"
#include "ssh/keyfiles/ssh1_private_key.h"
#include "ssh/library_settings.h"
#include "ssh/transport/ssh_packet.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace keytest {

// What library start-up registers for key files, in its order; once per
// test program.
inline void RegisterKeyFiles()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SSH2::RegisterBuiltinHashers();
    SSH2::RegisterBuiltinCiphers();
    SSH2::RegisterBuiltinPrivateKeyTypes();
    SSH2::RegisterKeyFileReader(SSH2::ReadStandardKeyFile);
    SSH2::RegisterKeyFileReader(SSH2::ReadTarnwickPrivateKeyFile);
    SSH2::RegisterKeyFileReader(SSH2::ReadTarnwickSSH1PrivateKeyFile);
    SSH2::RegisterKeyFileReader(SSH2::ReadOpenSSHPublicKeyFile);
    SSH2::RegisterKeyFileReader(SSH2::ReadOpenSSHPrivateKeyFile);
    SSH2::RegisterKeyFileReader(SSH2::ReadOpenSSHPrivateKeyFileV1);
    SSH2::RegisterKeyFileReader(SSH2::ReadPuttyPrivateKeyFile);
    SSH2::RegisterKeyFileFormat(SSH2::kFormatRfc4716PublicKey, SSH2::NewStandardKeyFile);
    SSH2::RegisterKeyFileFormat(SSH2::kFormatOpenSSHPublicKey, SSH2::NewOpenSSHPublicKeyFile);
    SSH2::RegisterKeyFileFormat(SSH2::kFormatOpenSSHPemPrivateKey, SSH2::NewOpenSSHPrivateKeyFile);
    SSH2::RegisterKeyFileFormat(SSH2::kFormatOpenSSHv1PrivateKey, SSH2::NewOpenSSHPrivateKeyFileV1);
    SSH2::RegisterKeyFileFormat(SSH2::kFormatOwnPrivateKey, SSH2::NewTarnwickPrivateKeyFile);
    SSH2::RegisterKeyFileFormat(SSH2::kFormatSSH1PrivateKey, SSH2::NewTarnwickSSH1PrivateKeyFile);
    SSH2::RegisterKeyFileFormat(SSH2::kFormatSSH1PublicKey, SSH2::NewTarnwickSSH1PrivateKeyFile);
}

// Releases a store at the end of a scope.
struct StoreRef {
    VUnknownPointer<SSH2::KeyStore> store;
    explicit StoreRef(SSH2::KeyStore* s = nullptr) : store(s) {}
    ~StoreRef()
    {
        store.Reset();
    }
    StoreRef(const StoreRef&) = delete;
    StoreRef& operator=(const StoreRef&) = delete;
    SSH2::KeyStore* operator->() const { return store; }
    explicit operator bool() const { return store != nullptr; }
};

// The store of a file, positioned on its key; fails the test when the
// file does not open.
inline SSH2::KeyStore* Open(const std::string& path)
{
    VReportMessageParams error;
    SSH2::KeyStore* store = SSH2::OpenKeyFile(path.c_str(), error, false);
    EXPECT_TRUE(store) << path << ": " << std::hex << error.GetCode();
    if (store) {
        EXPECT_TRUE(store->MoveNext());
    }
    return store;
}

// The code OpenKeyFile answers for a file it refuses (0 when it opened).
inline uint32_t OpenFailure(const std::string& path)
{
    VReportMessageParams error;
    VUnknownPointer<SSH2::KeyStore> store(SSH2::OpenKeyFile(path.c_str(), error, false));
    if (store) {
        store.Reset();
        return 0;
    }
    return error.GetCode();
}

inline std::string Base64Of(SSH2::SSHPacket* blob)
{
    VString text;
    Base64Encode(text, blob->GetPointerAt(0), unsigned(blob->GetLength()));
    return text.GetString();
}

// "type base64" of a public key, as in an OpenSSH ".pub" line.
inline std::string OpenSSHLine(SSH2::PublicKey* key)
{
    if (!key || !key->GetBlob())
        return "(no key)";
    return std::string(key->GetTypeName()) + " " + Base64Of(key->GetBlob());
}

// The first two words of a line.
inline std::string TypeAndBlob(const std::string& line)
{
    size_t first = line.find(' ');
    if (first == std::string::npos)
        return line;
    size_t second = line.find_first_of(" \r\n", first + 1);
    return line.substr(0, second);
}

inline twtest::ProcessResult RunTool(const std::vector<std::string>& argv)
{
    return twtest::RunProcess(argv);
}

// The public key that ssh-keygen reads from a private-key file.
inline std::string KeygenPublic(const std::string& path, const std::string& passphrase)
{
    twtest::ProcessResult r = RunTool({"ssh-keygen", "-y", "-P", passphrase, "-f", path});
    EXPECT_EQ(r.exitCode, 0) << path << ": " << r.errors;
    return TypeAndBlob(r.output);
}

// The public key that puttygen reads from a private-key file.
inline std::string PuttygenPublic(const std::string& path, const std::string& passphrase, const std::string& dir)
{
    std::string passFile = dir + "/puttygen.pass";
    FILE* f = fopen(passFile.c_str(), "w");
    if (f) {
        fputs(passphrase.c_str(), f);
        fclose(f);
    }
    twtest::ProcessResult r =
        RunTool({"puttygen", path, "-O", "public-openssh", "--old-passphrase", passFile, "-o", "/dev/stdout"});
    EXPECT_EQ(r.exitCode, 0) << path << ": " << r.errors;
    return TypeAndBlob(r.output);
}

// The warnings the library reports through its report sink while this
// capture lives.
class WarningCapture {
public:
    WarningCapture() : sink_(new Sink) { SSH2::SetReportSink(sink_); }
    ~WarningCapture()
    {
        SSH2::SetReportSink(nullptr);
        sink_.Reset();
    }
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;
    const std::vector<uint32_t>& codes() const { return sink_->codes; }
    const std::vector<std::string>& texts() const { return sink_->texts; }

private:
    class Sink : public VUnknown<SSH2::IReportSink> {
    public:
        void Trace(int, const char*, ...) override {}
        void Report(IReportMessageParams* message) override
        {
            codes.push_back(message->GetCode());
            texts.push_back(message->GetOneLineTextTrimmed());
        }
        std::vector<uint32_t> codes;
        std::vector<std::string> texts;
    };
    VUnknownPointer<Sink> sink_;
};

inline int FileMode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

inline std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

}  // namespace keytest
