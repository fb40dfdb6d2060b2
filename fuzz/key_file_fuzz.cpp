// Key files as users hand them over: every registered reader tries the
// bytes, and each key found is read as a public key (and written out again
// in the file's own format, attributes and all) and, without and with the
// corpus passphrase ("fuzzing"), as a private key.
#include <memory>

#include "foundation/containers/buffer.h"
#include "fuzz_support.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_base.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartSshLibrary();
    // Rounds cost what the file asks; a few reach the decryption, more
    // reach the refusal, and no input takes long.
    SSH2::SetKeyFileRoundsLimit(2);
    VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(data, uint32_t(size)));
    VReportMessageParams error;
    SSH2::KeyStore* store = SSH2::OpenKeyData(buffer, error, false);
    if (!store)
        return 0;
    for (int key = 0; key < 8; key++) {
        std::unique_ptr<SSH2::PublicKey> publicKey(store->GetPublicKey());
        VString text;
        store->FormatPublicKey(publicKey.get(), text);
        store->IsEncrypted();
        for (const wchar_t* passphrase : {(const wchar_t*)nullptr, L"fuzzing"}) {
            std::unique_ptr<SSH2::PrivateKey> privateKey(store->GetPrivateKey(passphrase));
            if (privateKey)
                break;
        }
        if (!store->MoveNext())
            break;
    }
    store->Release();
    return 0;
}
