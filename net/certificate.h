// X.509 certificates for TLS: the client certificate a session presents
// (a PKCS#12 file, optionally with a ".crt" or ".cer" companion holding the
// certificate to show instead) and the certificate a server sent.
//
// The objects sit on OpenSSL's own; parsing, encodings and digests are the
// library's. Nothing here judges validity dates or trust: the TLS context
// does that.
#pragma once

#include <cstdint>

#include "foundation/containers/buffer.h"
#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct asn1_string_st ASN1_TIME;

const uint32_t kStatusCertificateLoad = 0xE104004Fu;        // "Failed to load certificate '%1': %2"
const uint32_t kStatusCertificateLoaded = 0x61040050u;      // "Loaded certificate '%1'"
const uint32_t kStatusCertificateInvalid = 0xE1040074u;     // "The specified certificate is not valid."
const uint32_t kStatusCertificateCompanion = 0x6104008Du;   // "... Loaded supplemental file '%2'"
const uint32_t kStatusCertificatePemDer = 0xE104009Bu;      // "PEM Error: %1  DER Error: %2"
const uint32_t kStatusOutOfMemory = 12;                     // ENOMEM

// Once per process: the library's error strings. OpenSSL 3 frees its own
// tables at exit. Called by the TLS and certificate code before it first
// needs the library, not at start: the strings are some 2 MiB resident.
void InitializeOpenSsl();

// Owns one certificate and, optionally, its private key.
class VCertificateContext : public VUnknown<IUnknown> {
public:
    // Takes over both (the key may be null).
    VCertificateContext(X509* certificate, EVP_PKEY* privateKey);
    ~VCertificateContext() override;
    VCertificateContext(const VCertificateContext&) = delete;
    VCertificateContext& operator=(const VCertificateContext&) = delete;

    X509* GetCertificate() const { return m_certificate; }
    EVP_PKEY* GetPrivateKey() const { return m_privateKey; }

    // The UTF-8 text of the first subject entry with that NID; true with an
    // empty text when there is none, false when it cannot be read.
    bool GetSubjectField(int nid, VString* text) const;

private:
    X509* m_certificate;
    EVP_PKEY* m_privateKey;
};

struct CertificateInfo {
    VString displayName;   // alias (friendly name), else the common name
    VString commonName;
    VString organization;
    VString organizationalUnit;
    VString country;
    VString locality;
    VString stateOrProvince;
    VString emailAddress;
    uint32_t keyBits = 0;
    VString serialNumber;  // "00" for zero, "-" before a negative one
    VString validFrom;
    VString validTo;
    VString sha1Fingerprint;
};

class VCertificateBase : public VUnknown<IUnknown> {};

class VCertificate : public VCertificateBase {
public:
    // One reference for the caller; holds a reference to the context when
    // one is given (null makes an empty certificate to load into).
    static VCertificate* Create(VCertificateContext* context);
    ~VCertificate() override;
    VCertificate(const VCertificate&) = delete;
    VCertificate& operator=(const VCertificate&) = delete;

    VCertificateContext* GetContext() const { return m_context; }
    bool IsSameCertificate(VCertificateContext* context) const;
    // Appends the DER encoding to the buffer.
    bool ExportDer(IBuffer* buffer) const;
    bool GetSha1Fingerprint(VString* text) const;
    bool GetSubjectField(int nid, VString* text) const;
    bool GetInfo(CertificateInfo* info) const;

    // A PKCS#12 file; the status is an error, or 0x61040050 / 0x6104008D on
    // success. Further CA certificates in the file are not kept.
    bool LoadFromFile(const char* path, const char* password, VReportMessageParams* status);
    bool LoadFromFileWithoutPassword(const char* path, VReportMessageParams* status);

private:
    explicit VCertificate(VCertificateContext* context);
    void Attach(VCertificateContext* context);

    VUnknownPointer<VCertificateContext> m_context;
};

// Creates and loads a certificate; one reference for the caller in *certificate.
bool LoadCertificateFile(const char* path, const char* password, VCertificate** certificate,
                         VReportMessageParams* status);
// Loads into a throwaway certificate; a failure leaves 0xE1040074.
bool ValidateCertificateFile(const char* path, const char* password, VReportMessageParams* status);
// "a/b.PFX" + ".crt" -> "a/b.crt"; names not ending in ".pfx"/".p12" keep their ending.
VString ReplaceCertificateExtension(const char* path, const char* extension);
// The library's printed form ("Mar  1 12:00:00 2025 GMT").
bool FormatAsn1Time(const ASN1_TIME* time, VString* text);
// Two lower-case hex digits per byte of the SHA-1 of the DER form, joined by ":".
bool FormatCertificateFingerprint(X509* certificate, VString* text);
