// Stored algorithm lists (a session's key-exchange, host-key, cipher, MAC,
// compression and authentication lists, in protocol or display names) as
// the options and the transport read them: into protocol and display names
// through both versions' tables and the SSH2 ones directly, filtered to what
// is implemented; the text also as a signature OID checked for FIPS mode.
#include "foundation/text/istring.h"
#include "fuzz_support.h"
#include "ssh/crypto/algorithm_registry.h"

namespace {

typedef bool (*Conversion)(const char*, IString*);
typedef void (*Filter)(const char*, IString*);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartSshLibrary();
    const std::string text = fuzz::Text(data, size);
    const char* list = text.c_str();
    VStringI out;
    for (int version : {1, 2}) {
        VUnknownPointer<SSH::IAlgorithmSupport> tables(SSH::CreateAlgorithmSupport(version));
        SSH::IAlgorithmSupport* t = tables;
        t->HostKeyNamesToProtocol(list, &out);
        t->KexNamesToProtocol(list, &out);
        t->MacNamesToProtocol(list, &out);
        t->CipherNamesToProtocol(list, &out);
        t->CompressionNamesToProtocol(list, &out);
        t->AuthNamesToProtocol(list, &out);
        t->HashNamesToProtocol(list, &out);
        t->HostKeyNamesToDisplay(list, &out);
        t->KexNamesToDisplay(list, &out);
        t->MacNamesToDisplay(list, &out);
        t->CipherNamesToDisplay(list, &out);
        t->CompressionNamesToDisplay(list, &out);
        t->AuthNamesToDisplay(list, &out);
        t->HashNamesToDisplay(list, &out);
        for (bool flag : {false, true}) {
            t->GetKexList(&out, flag);
            t->GetCipherList(&out, flag);
            t->GetCipherDisplayList(&out, flag);
            t->GetMacList(&out, flag);
            t->GetMacDisplayList(&out, flag);
            t->GetCompressionList(&out, flag);
            t->GetCompressionDisplayList(&out, flag);
            t->GetHostKeyList(&out, flag);
            t->GetHostKeyDisplayList(&out, flag);
            t->GetAuthList(&out, flag);
            t->GetAuthDisplayList(&out, flag);
        }
        t->GetKexDisplayList(&out);
        t->GetHashList(&out);
        t->GetHashDisplayList(&out);
        t->GetProtocolVersion();
    }
    static const Conversion kConversions[] = {
        SSH::HostKeyNamesToProtocol, SSH::HostKeyNamesToDisplay, SSH::HostKeyNamesToDisplayKeepUnknown,
        SSH::KexNamesToProtocol,     SSH::KexNamesToDisplay,     SSH::KexNamesToDisplayKeepUnknown,
        SSH::MacNamesToProtocol,     SSH::MacNamesToDisplay,     SSH::MacNamesToDisplayKeepUnknown,
        SSH::CipherNamesToProtocol,  SSH::CipherNamesToDisplay,  SSH::CipherNamesToDisplayKeepUnknown,
        SSH::CompressionNamesToProtocol, SSH::CompressionNamesToDisplay, SSH::CompressionNamesToDisplayKeepUnknown,
        SSH::AuthNamesToProtocol,    SSH::AuthNamesToDisplay,    SSH::AuthNamesToDisplayKeepUnknown};
    for (Conversion conversion : kConversions)
        conversion(list, &out);
    static const Filter kFilters[] = {SSH2::FilterImplementedHostKeys, SSH2::FilterImplementedKex,
                                      SSH2::FilterImplementedMacs, SSH2::FilterImplementedCiphers,
                                      SSH2::FilterImplementedCompression};
    for (Filter filter : kFilters)
        filter(list, &out);
    for (SSH2::AlgorithmEnumerator names : {SSH::GetHostKeyDisplayName, SSH::GetKexDisplayName,
                                            SSH::GetMacDisplayName, SSH::GetCipherDisplayName,
                                            SSH::GetCompressionDisplayName, SSH::GetAuthDisplayName}) {
        SSH2::BuildAlgorithmNameList(names, true);
        SSH2::BuildAlgorithmDisplayList(names, false);
    }
    VReportMessageParams error;
    SSH2::IsFipsSignatureAlgorithm(list, true, &error);
    return 0;
}
