/*
 * Loads a certificate and key from a PKCS#12 file, lets a certificate file beside it take the
 * certificate's place, and reads out names, dates, serial number and fingerprint. A load reads the
 * container, parses it with the password, then looks for the companion; the held context is
 * replaced only after these steps succeed, so a failed load keeps the earlier one. OpenSSL queues
 * errors per thread, so each failing step turns its error into text and empties the queue before
 * the next one runs. The context owns the OpenSSL objects, and the certificate object holds the
 * context.
 */
#include "net/certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/files/directory.h"
#include "foundation/text/hex_dump.h"

namespace {

// The reason of the most recent queued error, and the queue emptied.
VString TakeLibraryError()
{
    // Peeking leaves the entry in place until its text has been made. An empty queue gives an
    // empty text.
    unsigned long code = ERR_peek_last_error();
    VString text;
    if (code) {
        const char* reason = ERR_reason_error_string(code);
        if (reason) {
            text = reason;
        } else {
            char line[256];
            // Without a known reason string, the library's general line with the error number
            // serves instead.
            ERR_error_string_n(code, line, sizeof line);
            text = line;
        }
    }
    // Left in the queue, old entries could be reported as the cause of a later failure.
    ERR_clear_error();
    return text;
}

void SetLoadError(VReportMessageParams* status, const char* path, const VString& reason)
{
    // Callers may pass null when they don't want a message. The arguments are added in the order
    // of the message: the path for %1, the reason for %2.
    if (!status)
        return;
    status->Reset(kStatusCertificateLoad);
    status->AddArgument(path);
    status->AddArgument(reason.GetString());
}

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

// Old PKCS#12 files (RC2, 40-bit) need the legacy provider; it is loaded
// only when a file asks for it, beside the default one. Where OpenSSL is
// linked statically (the console tool's release build) the module brings
// the shared libcrypto as a second copy, some 2 MiB resident, and works:
// it reaches the program's copy only through the provider interface.
bool LoadLegacyProvider()
{
    // The static makes this one attempt per process, and a failure is remembered as well. The
    // final 1 keeps the default provider available as a fallback, which loading another provider
    // could otherwise turn off.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
    return legacy != nullptr;
}

PKCS12* ReadPkcs12(const char* path, VString* reason)
{
    FILE* file = fopen(path, "rb");
    if (!file) {
        // The C library's reason, as the library itself would report it.
        *reason = VString(strerror(errno));
        return nullptr;
    }
    // This decodes just the outer structure, so no password is needed yet. The caller frees the
    // result.
    PKCS12* p12 = d2i_PKCS12_fp(file, nullptr);
    fclose(file);
    if (!p12)
        *reason = TakeLibraryError();
    return p12;
}

bool ParsePkcs12(PKCS12* p12, const char* password, EVP_PKEY** key, X509** certificate, VString* reason)
{
    // Clears leftovers so that the code read after a failure belongs to this parse.
    ERR_clear_error();
    if (PKCS12_parse(p12, password, key, certificate, nullptr) == 1)
        return true;
    // Read before TakeLibraryError empties the queue, since the tests below need the code.
    unsigned long code = ERR_peek_last_error();
    *reason = TakeLibraryError();
    // An unsupported algorithm is the mark of a legacy file.
    bool unsupported = ERR_GET_REASON(code) == ERR_R_UNSUPPORTED ||
                       ERR_GET_REASON(code) == EVP_R_UNSUPPORTED_ALGORITHM ||
                       ERR_GET_LIB(code) == ERR_LIB_EVP;
    // One retry, with the legacy algorithms available. A wrong password normally fails the MAC
    // check, an error of the PKCS12 library, and so is reported without loading the provider. If
    // the retry fails too, its reason replaces the first.
    if (unsupported && LoadLegacyProvider()) {
        if (PKCS12_parse(p12, password, key, certificate, nullptr) == 1) {
            ERR_clear_error();
            return true;
        }
        *reason = TakeLibraryError();
    }
    return false;
}

// PEM first, then DER from the start of the file.
X509* ReadCompanion(const char* path, VReportMessageParams* status)
{
    FILE* file = fopen(path, "rb");
    if (!file) {
        SetLoadError(status, path, VString(strerror(errno)));
        return nullptr;
    }
    ERR_clear_error();
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    if (certificate) {
        fclose(file);
        return certificate;
    }
    // Taken now so that the PEM and DER attempts each keep their own reason.
    VString pemError = TakeLibraryError();
    // The PEM attempt has read through the file, and DER decoding must begin at its first byte.
    rewind(file);
    certificate = d2i_X509_fp(file, nullptr);
    fclose(file);
    if (certificate) {
        ERR_clear_error();
        return certificate;
    }
    VString derError = TakeLibraryError();
    if (status) {
        // The two reasons are first joined into one text, which then becomes the reason in the
        // ordinary load error.
        VReportMessageParams both(kStatusCertificatePemDer);
        both.AddArgument(pemError.GetString());
        both.AddArgument(derError.GetString());
        VString text = both.GetTextNoNewline();
        SetLoadError(status, path, text);
    }
    return nullptr;
}

bool EndsWithNoCase(const VString& text, const char* ending)
{
    int n = int(strlen(ending));
    return text.GetLength() >= n && text.Right(n).CompareNoCase(ending) == 0;
}

}  // namespace

void InitializeOpenSsl()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait until it has finished; later calls do
    // nothing.
    std::call_once(once, [] {
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    });
}

VCertificateContext::VCertificateContext(X509* certificate, EVP_PKEY* privateKey)
    : m_certificate(certificate), m_privateKey(privateKey)
{
}

VCertificateContext::~VCertificateContext()
{
    // Both free functions accept null, so a context without a key or certificate needs no test.
    X509_free(m_certificate);
    EVP_PKEY_free(m_privateKey);
}

bool VCertificateContext::GetSubjectField(int nid, VString* text) const
{
    text->Empty();
    if (!m_certificate)
        return false;
    X509_NAME* subject = X509_get_subject_name(m_certificate);
    if (!subject)
        return false;
    // Starting from -1 searches from the first entry. A negative result means that the subject
    // lacks the field, which isn't an error.
    int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index < 0)
        return true;
    X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, index);
    ASN1_STRING* data = entry ? X509_NAME_ENTRY_get_data(entry) : nullptr;
    if (!data)
        return false;
    unsigned char* utf8 = nullptr;
    // Converts from whichever string type the certificate uses and allocates the result. The
    // buffer must go back through OPENSSL_free, after the text has been built from it.
    int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0)
        return false;
    *text = VString(reinterpret_cast<const char*>(utf8), length, 0);
    OPENSSL_free(utf8);
    return true;
}

VCertificate* VCertificate::Create(VCertificateContext* context)
{
    return new VCertificate(context);
}

// The reference is added here because the caller keeps its own. Attach assigns the pointer as
// given, and LoadFromFile hands it a newly made context.
VCertificate::VCertificate(VCertificateContext* context) : m_context(AddRefPointer(context))
{
    InitializeOpenSsl();
}

VCertificate::~VCertificate() {}

void VCertificate::Attach(VCertificateContext* context)
{
    m_context = context;
}

bool VCertificate::IsSameCertificate(VCertificateContext* context) const
{
    // A missing certificate on either side means not the same, so two empty objects don't match.
    // Private keys play no part in the comparison.
    if (!m_context || !context || !m_context->GetCertificate() || !context->GetCertificate())
        return false;
    return X509_cmp(m_context->GetCertificate(), context->GetCertificate()) == 0;
}

bool VCertificate::ExportDer(IBuffer* buffer) const
{
    if (!m_context || !m_context->GetCertificate() || !buffer)
        return false;
    // With a null output the call just measures; the second call writes into the space reserved
    // between them.
    int length = i2d_X509(m_context->GetCertificate(), nullptr);
    if (length <= 0)
        return false;
    uint8_t* place = buffer->Append(nullptr, uint32_t(length), 0);
    if (!place)
        return false;
    // i2d_X509 moves the pointer it is given past the bytes written, so it works on a copy.
    unsigned char* cursor = place;
    if (i2d_X509(m_context->GetCertificate(), &cursor) != length) {
        // Takes the reserved bytes off again, so a failed export leaves the buffer's length as it
        // was.
        buffer->SetDataLength(buffer->GetDataLength() - uint32_t(length));
        return false;
    }
    return true;
}

bool FormatCertificateFingerprint(X509* certificate, VString* text)
{
    // Sized for the largest digest the library supports. SHA-1 fills 20 bytes, which print as 59
    // characters: 40 digits and 19 colons.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha1(), digest, &length) != 1)
        return false;
    *text = FormatHexBytes(digest, length, 0);
    return true;
}

bool VCertificate::GetSha1Fingerprint(VString* text) const
{
    return m_context && FormatCertificateFingerprint(m_context->GetCertificate(), text);
}

bool VCertificate::GetSubjectField(int nid, VString* text) const
{
    if (!m_context) {
        // Emptied here as well, so a caller never keeps an earlier value after a failure.
        text->Empty();
        return false;
    }
    return m_context->GetSubjectField(nid, text);
}

bool FormatAsn1Time(const ASN1_TIME* time, VString* text)
{
    // The library prints into a memory BIO, and the line is read back from there. The text is
    // assigned only on success, and the BIO is freed on either outcome.
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return false;
    bool ok = false;
    if (ASN1_TIME_print(bio, time) == 1) {
        char line[128];
        int n = BIO_gets(bio, line, sizeof line);
        if (n > 0) {
            *text = VString(line, n, 0);
            text->TrimRight();
            ok = true;
        }
    }
    BIO_free(bio);
    return ok;
}

// Fills the structure step by step and stops at the first failure, so after false some members may
// already be set.
bool VCertificate::GetInfo(CertificateInfo* info) const
{
    if (!m_context || !m_context->GetCertificate())
        return false;
    X509* certificate = m_context->GetCertificate();
    struct {
        int nid;
        VString* field;
    } fields[] = {
        {NID_commonName, &info->commonName},
        {NID_organizationName, &info->organization},
        {NID_organizationalUnitName, &info->organizationalUnit},
        {NID_countryName, &info->country},
        {NID_localityName, &info->locality},
        {NID_stateOrProvinceName, &info->stateOrProvince},
        {NID_pkcs9_emailAddress, &info->emailAddress},
    };
    // A field missing from the subject comes back empty and the loop goes on; one that can't be
    // read ends the call.
    for (auto& f : fields)
        if (!m_context->GetSubjectField(f.nid, f.field))
            return false;

    info->displayName = info->commonName;
    int aliasLength = 0;
    // PKCS12_parse stores the file's friendly name as this alias. The pointer belongs to the
    // certificate and isn't freed here.
    unsigned char* alias = X509_alias_get0(certificate, &aliasLength);
    if (alias && aliasLength > 0)
        info->displayName = VString(reinterpret_cast<const char*>(alias), aliasLength, 0);

    // Borrowed from the certificate, so it isn't freed. A key that can't be decoded gives 0 bits,
    // which fails the call.
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    info->keyBits = key ? uint32_t(EVP_PKEY_get_bits(key)) : 0;
    if (info->keyBits == 0)
        return false;

    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
    if (!serial)
        return false;
    // Zero has a byte count of 0 and would print as an empty text, hence the fixed "00".
    if (BN_is_zero(serial)) {
        info->serialNumber = "00";
    } else {
        std::vector<unsigned char> bytes(size_t(BN_num_bytes(serial)));
        // Writes the magnitude without the sign, so the minus is added separately: 4096 becomes
        // "10:00" and -255 becomes "-ff".
        BN_bn2bin(serial, bytes.data());
        info->serialNumber = BN_is_negative(serial) ? "-" : "";
        info->serialNumber += FormatHexBytes(bytes.data(), unsigned(bytes.size()), 0);
    }
    BN_free(serial);

    return FormatAsn1Time(X509_get0_notBefore(certificate), &info->validFrom) &&
           FormatAsn1Time(X509_get0_notAfter(certificate), &info->validTo) &&
           FormatCertificateFingerprint(certificate, &info->sha1Fingerprint);
}

bool VCertificate::LoadFromFile(const char* path, const char* password, VReportMessageParams* status)
{
    // OpenSSL 3 registers its password-based algorithms itself.
    InitializeOpenSsl();
    VString reason;
    PKCS12* p12 = ReadPkcs12(path, &reason);
    if (!p12) {
        SetLoadError(status, path, reason);
        return false;
    }
    // Both start as null, so they can be freed even if the file held no key or certificate.
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    bool parsed = ParsePkcs12(p12, password ? password : "", &key, &certificate, &reason);
    // The parsed key and certificate stand on their own, so the container can go whether or not
    // parsing worked.
    PKCS12_free(p12);
    if (!parsed) {
        SetLoadError(status, path, reason);
        return false;
    }

    // For "a/b.pfx" this tries "a/b.crt" and then "a/b.cer"; with both present the ".crt" is used.
    // An empty name afterwards means no companion.
    VString companion = ReplaceCertificateExtension(path, ".crt");
    if (!VPathStatus(companion.GetString()).Exists()) {
        companion = ReplaceCertificateExtension(path, ".cer");
        if (!VPathStatus(companion.GetString()).Exists())
            companion.Empty();
    }
    if (!companion.IsEmpty()) {
        X509* replacement = ReadCompanion(companion.GetString(), status);
        // A companion that exists but can't be read fails the whole load instead of falling back
        // to the certificate in the PKCS#12 file. ReadCompanion has already filled the status.
        if (!replacement) {
            X509_free(certificate);
            EVP_PKEY_free(key);
            return false;
        }
        X509_free(certificate);
        certificate = replacement;
    }

    // From here the new context owns both objects, so nothing below may free them.
    Attach(new VCertificateContext(certificate, key));
    if (status) {
        if (companion.IsEmpty()) {
            status->Reset(kStatusCertificateLoaded);
            status->AddArgument(path);
        } else {
            status->Reset(kStatusCertificateCompanion);
            status->AddArgument(path);
            status->AddArgument(companion.GetString());
        }
    }
    return true;
}

bool VCertificate::LoadFromFileWithoutPassword(const char* path, VReportMessageParams* status)
{
    return LoadFromFile(path, "", status);
}

bool LoadCertificateFile(const char* path, const char* password, VCertificate** certificate,
                         VReportMessageParams* status)
{
    *certificate = nullptr;
    // The smart pointer holds the new object until Detach hands it to the caller, so a failed load
    // releases it and leaves *certificate null.
    VUnknownPointer<VCertificate> loaded(VCertificate::Create(nullptr));
    if (!loaded) {
        if (status)
            status->Reset(kStatusOutOfMemory);
        return false;
    }
    if (!loaded->LoadFromFile(path, password, status))
        return false;
    *certificate = loaded.Detach();
    return true;
}

bool ValidateCertificateFile(const char* path, const char* password, VReportMessageParams* status)
{
    VUnknownPointer<VCertificate> certificate;
    // Collected separately so that a failure shows the general message without the load's details.
    // On success the load's own message is passed on.
    VReportMessageParams loadStatus;
    if (!LoadCertificateFile(path, password, certificate.Receive(), &loadStatus)) {
        if (status)
            status->Reset(kStatusCertificateInvalid);
        return false;
    }
    if (status)
        *status = loadStatus;
    return true;
}

VString ReplaceCertificateExtension(const char* path, const char* extension)
{
    VString result(path);
    // Both endings are 4 characters long and match in any case. Other names just get the new
    // ending added: "a/b.pem" with ".crt" becomes "a/b.pem.crt".
    if (EndsWithNoCase(result, ".pfx") || EndsWithNoCase(result, ".p12"))
        result = result.Left(result.GetLength() - 4);
    result += VString(extension);
    return result;
}
