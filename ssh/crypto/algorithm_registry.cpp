/*
 * Keeps the tables of algorithm names for SSH1, SSH2 and hashes, and translates, lists and filters
 * comma-separated name lists against them. InitAlgorithmTables copies the constant rows into one
 * shared set of tables, dropping those not approved when FIPS mode is on; until it has run,
 * lookups find nothing. AddKexAlgorithm and SetHostKeyAlgorithmsImplemented then adjust the SSH2
 * tables, and a later InitAlgorithmTables discards their changes. The support objects and the free
 * functions hold no data of their own and read the shared tables on each call, so such changes
 * show at once. Row order matters throughout: it is the order of the lists and decides which row
 * wins a shared name.
 */
#include "ssh/crypto/algorithm_registry.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "foundation/text/string_array.h"
#include "foundation/text/tokenize.h"
#include "foundation/containers/varray.h"
#include "ssh/crypto/hashes.h"
#include "ssh/library_settings.h"
#include "ssh/ssh_errors.h"

namespace {

// One built-in row: implemented, approved for FIPS mode, names, default.
struct Row {
    // Rows with 0 are still copied into the tables, so that a lookup can tell a known but
    // unavailable name from an unknown one.
    unsigned char implemented;
    // Read only while the tables are filled. AlgorithmInfo does not carry it, so changing the mode
    // means filling the tables again.
    unsigned char fips;
    // A row with both names null ends a table. Fill and HashImplemented run until they meet it, so
    // every table needs one.
    const char* protocolName;
    const char* displayName;
    // Has an effect only where List is asked for defaults, which GetKexList alone can do.
    unsigned isDefault;
};

// The group1 row is the one built-in row that is not a default: GetKexList leaves it out with
// defaultOnly set, while the other lists and the name lookups still include it.
const Row kSsh2Kex[] = {
    {1, 1, "ecdh-sha2-nistp521", "ecdh-sha2-nistp521", 1},
    {1, 1, "ecdh-sha2-nistp384", "ecdh-sha2-nistp384", 1},
    {1, 1, "ecdh-sha2-nistp256", "ecdh-sha2-nistp256", 1},
    {1, 1, "diffie-hellman-group-exchange-sha256", "diffie-hellman-group-exchange-sha256", 1},
    {1, 1, "diffie-hellman-group14-sha1", "diffie-hellman-group14", 1},
    {1, 1, "diffie-hellman-group-exchange-sha1", "diffie-hellman-group", 1},
    {1, 1, "diffie-hellman-group1-sha1", "diffie-hellman", 0},
    {0, 0, nullptr, nullptr, 0},
};

// Weak rows (SHA-1 signatures, DSA) after every strong one, in every table.
const Row kSsh2HostKeys[] = {
    {1, 0, "ssh-ed25519", "Ed25519", 1},
    {1, 1, "ecdsa-sha2-nistp256", "ECDSA", 1},
    {1, 1, "ecdsa-sha2-nistp384", "ECDSA", 1},
    {1, 1, "ecdsa-sha2-nistp521", "ECDSA", 1},
    {1, 1, "rsa-sha2-512", "RSA (SHA-512)", 1},
    {1, 1, "rsa-sha2-256", "RSA (SHA-256)", 1},
    {1, 1, "null", "By Kex", 1},  // key exchanges that authenticate the server themselves
    {1, 1, "ssh-rsa", "RSA", 1},
    {1, 1, "ssh-dss", "DSA", 1},
    {0, 0, "pgp", "OpenPGP", 1},
    {0, 0, nullptr, nullptr, 0},
};

// Display names without a mode mean CBC here: "AES-256" gives aes256-cbc, and counter mode needs
// "AES-256-CTR". FIPS mode keeps the six AES rows and 3des-cbc. It also drops "none", so asking a
// list to include it has no effect then.
const Row kSsh2Ciphers[] = {
    {1, 1, "aes256-ctr", "AES-256-CTR", 1}, {1, 1, "aes192-ctr", "AES-192-CTR", 1},
    {1, 1, "aes128-ctr", "AES-128-CTR", 1}, {1, 1, "aes256-cbc", "AES-256", 1},
    {1, 1, "aes192-cbc", "AES-192", 1},     {1, 1, "aes128-cbc", "AES-128", 1},
    {1, 0, "twofish-cbc", "Twofish", 1},    {0, 0, "serpent256-cbc", "Serpent-256", 1},
    {0, 0, "serpent192-cbc", "Serpent-192", 1}, {0, 0, "serpent128-cbc", "Serpent-128", 1},
    {1, 0, "blowfish-cbc", "Blowfish", 1},  {0, 0, "idea-cbc", "IDEA", 1},
    {1, 1, "3des-cbc", "3DES", 1},          {1, 0, "arcfour", "RC4", 1},
    {1, 0, "none", "None", 1},              {0, 0, nullptr, nullptr, 0},
};

// In FIPS mode the first three rows remain.
const Row kSsh2Macs[] = {
    {1, 1, "hmac-sha2-512", "SHA2-512", 1}, {1, 1, "hmac-sha2-256", "SHA2-256", 1},
    {1, 1, "hmac-sha1", "SHA1", 1},         {1, 0, "umac-64@openssh.com", "UMAC-64", 1},
    {1, 0, "hmac-sha1-96", "SHA1-96", 1},   {1, 0, "hmac-md5", "MD5", 1},
    {1, 0, "hmac-md5-96", "MD5-96", 1},
    {1, 0, "none", "None", 1},              {0, 0, nullptr, nullptr, 0},
};

// Unlike in the cipher and MAC tables, "none" is approved here, so FIPS mode can still run without
// compression.
const Row kSsh2Compression[] = {
    {1, 1, "zlib@openssh.com", "zlib@openssh.com", 1},
    {1, 1, "zlib", "zlib", 1},
    {1, 1, "none", "None", 1},
    {0, 0, nullptr, nullptr, 0},
};

const Row kSsh2Auth[] = {
    {1, 1, "password", "Password", 1},
    {1, 1, "publickey", "PublicKey", 1},
    {1, 1, "keyboard-interactive", "Keyboard Interactive", 1},
    {1, 1, "gssapi", "GSSAPI", 1},
    {0, 0, "hostbased", "rhosts RSA", 1},
    {0, 0, nullptr, nullptr, 0},
};

// Differs from the SSH2 table in more than length: there is no AES, and des-cbc appears only here.
const Row kSsh1Ciphers[] = {
    {1, 0, "blowfish-cbc", "Blowfish", 1}, {0, 0, "idea-cbc", "IDEA", 1},
    {1, 1, "3des-cbc", "3DES", 1},         {1, 0, "arcfour", "RC4", 1},
    {1, 1, "des-cbc", "DES", 1},           {1, 0, "none", "None", 1},
    {0, 0, nullptr, nullptr, 0},
};

// The protocol names match those of SSH2 but the display names may not: "publickey" is shown as
// "RSA" here and as "PublicKey" there. A display name must therefore be translated with the table
// of the version it came from.
const Row kSsh1Auth[] = {
    {1, 1, "password", "Password", 1}, {1, 1, "publickey", "RSA", 1},
    {1, 1, "tis-firewall", "TIS", 1},  {0, 0, "gssapi", "GSSAPI", 1},
    {0, 0, "hostbased", "rhosts RSA", 1}, {0, 0, nullptr, nullptr, 0},
};

const Row kSsh1Kex[] = {{1, 1, "rsa-ssh1", "rsa-ssh1", 1}, {0, 0, nullptr, nullptr, 0}};
const Row kSsh1HostKeys[] = {{1, 1, "ssh-rsa", "RSA", 1}, {0, 0, nullptr, nullptr, 0}};
// "none" comes first, whereas the SSH2 table puts it last, so the generated lists start with no
// compression.
const Row kSsh1Compression[] = {
    {1, 1, "none", "None", 1}, {1, 1, "zlib", "zlib", 1}, {0, 0, nullptr, nullptr, 0}};
const Row kSsh1Macs[] = {{1, 1, "crc32", "32-bit CRC", 1}, {0, 0, nullptr, nullptr, 0}};

// Implemented is worked out at start-up, once per process.
const Row kHashes[] = {
    {0, 1, "sha1", "SHA-1", 1},     {0, 1, "sha224", "SHA-224", 1}, {0, 1, "sha256", "SHA-256", 1},
    {0, 1, "sha384", "SHA-384", 1}, {0, 1, "sha512", "SHA-512", 1}, {0, 0, "md5", "MD5", 1},
    {0, 0, "crc32", "CRC32", 1},    {0, 0, nullptr, nullptr, 0},
};

// The values index the per-version arrays. kHash has to stay directly before kKinds, because those
// arrays have kKinds - 1 elements and leave out just the last kind; a new kind goes before kHash.
enum Kind { kKex, kHostKey, kCipher, kMac, kCompression, kAuth, kHash, kKinds };

typedef VArray<SSH::AlgorithmInfo> Table;

// Hashes do not depend on the protocol version and so have a single table.
struct Tables {
    Table ssh2[kKinds - 1];
    Table ssh1[kKinds - 1];
    Table hashes;
};

// A function-local static is built on first use, so the tables also exist for code that runs
// during static initialisation, though still empty.
Tables& State()
{
    static Tables tables;
    return tables;
}

Table& TableOf(int version, Kind kind)
{
    // Must come before the indexing: kHash is 6 and the arrays end at index 5.
    if (kind == kHash)
        return State().hashes;
    return version == 1 ? State().ssh1[kind] : State().ssh2[kind];
}

// Emptying the table first makes a repeated call replace the rows instead of doubling them. A row
// dropped for FIPS mode is gone from the table, so lookups treat its name as unknown, not as
// unimplemented.
void Fill(Table& table, const Row* rows, bool fipsMode)
{
    table.RemoveAll();
    for (const Row* row = rows; row->protocolName || row->displayName; row++) {
        if (fipsMode && !row->fips)
            continue;
        table.Add(SSH::AlgorithmInfo{row->implemented != 0, row->protocolName, row->displayName,
                                     row->isDefault != 0});
    }
}

// Tries each hash once, on the first call, and answers from the stored results afterwards; filling
// the tables again does not repeat the trial. It walks kHashes rather than the filled table, so
// the results cover md5 and crc32 even if the first fill was for FIPS mode. A name not in kHashes
// gives false.
bool HashImplemented(const char* name)
{
    static bool computed = false;
    static bool implemented[sizeof kHashes / sizeof kHashes[0]];
    if (!computed) {
        for (size_t i = 0; kHashes[i].protocolName; i++)
            implemented[i] = SSH2::CanCreateHasher(kHashes[i].protocolName);
        computed = true;
    }
    for (size_t i = 0; kHashes[i].protocolName; i++) {
        if (strcmp(kHashes[i].protocolName, name) == 0)
            return implemented[i];
    }
    return false;
}

// Adds the comma before a name and only to a non-empty list, so skipped names leave no stray
// separators.
void Join(VString& list, const VString& name)
{
    if (!list.IsEmpty())
        list += ',';
    list += name;
}

void Assign(IString* out, const VString& text)
{
    // A literal for the empty text: never a pointer into a shared block.
    if (out)
        out->AssignNarrow(text.IsEmpty() ? "" : text.GetString(), 0);
}

// Accepts display and protocol names in any mix and letter case. A name that fails is left out and
// turns the result false, but the others are still written: "AES-256,foo" against the SSH2 ciphers
// writes "aes256-cbc" and returns false. A null or empty list succeeds with empty text. With a
// null out, only the check remains.
bool ToProtocol(const Table& table, const char* list, IString* out)
{
    VArray<VString> names;
    SplitString(list ? list : "", names, ',');
    VString result;
    bool ok = true;
    for (const VString& name : names) {
        if (name.IsEmpty() && names.GetCount() == 1)
            break;  // an empty list
        const SSH::AlgorithmInfo* found = nullptr;
        for (const SSH::AlgorithmInfo& row : table) {
            // The first implemented match wins. "ECDSA" is shared by three SSH2 rows and gives
            // ecdsa-sha2-nistp256 as long as that row is implemented.
            if (row.implemented && (row.displayName.CompareNoCase(name) == 0 ||
                                    row.protocolName.CompareNoCase(name) == 0)) {
                found = &row;
                break;
            }
        }
        if (found)
            Join(result, found->protocolName);
        else
            ok = false;
    }
    Assign(out, result);
    return ok;
}

// The reverse of ToProtocol, but it matches protocol names only.
bool ToDisplay(const Table& table, const char* list, IString* out, bool keepUnknown)
{
    VArray<VString> names;
    SplitString(list ? list : "", names, ',');
    VString result;
    bool ok = true;
    for (const VString& name : names) {
        if (name.IsEmpty() && names.GetCount() == 1)
            break;
        const SSH::AlgorithmInfo* found = nullptr;
        for (const SSH::AlgorithmInfo& row : table) {
            // Unlike ToProtocol, this also finds unimplemented rows, which the three-way choice
            // below depends on.
            if (row.protocolName == name) {
                found = &row;
                break;
            }
        }
        // keepUnknown saves only names without a row. With it set, "idea-cbc" is dropped and gives
        // false, since its row exists but is unimplemented, while "foo-cbc" passes through
        // unchanged and does not affect the result.
        if (found && found->implemented)
            Join(result, found->displayName);
        else if (!found && keepUnknown)
            Join(result, name);
        else
            ok = false;
    }
    Assign(out, result);
    return ok;
}

void List(const Table& table, IString* out, bool includeNone, bool display, bool defaultOnly)
{
    VString result;
    for (const SSH::AlgorithmInfo& row : table) {
        // "none" is recognised by its protocol name even when display names are being listed,
        // because its display name is "None".
        if (!row.implemented || (!includeNone && row.protocolName == "none") ||
            (defaultOnly && !row.isDefault))
            continue;
        Join(result, display ? row.displayName : row.protocolName);
    }
    Assign(out, result);
}

// The index counts implemented rows, not table positions. Among the SSH2 ciphers outside FIPS
// mode, index 7 is blowfish-cbc, although three Serpent rows stand before it. Past the last one
// the result is null, which callers use to end a loop. The pointer belongs to the row's string, so
// use it before the tables change.
const char* NameByIndex(Kind kind, unsigned index, bool display)
{
    unsigned seen = 0;
    for (const SSH::AlgorithmInfo& row : TableOf(2, kind)) {
        if (!row.implemented)
            continue;
        if (seen++ == index)
            return display ? row.displayName.GetString() : row.protocolName.GetString();
    }
    return nullptr;
}

// Keeps the order of the configured list, not that of the table, so the user's preference
// survives. Unusable names vanish without any report. Only protocol names match.
void Filter(Kind kind, const char* configured, IString* out)
{
    VArray<VString> names;
    SplitString(configured ? configured : "", names, ',');
    VString result;
    for (const VString& name : names) {
        for (const SSH::AlgorithmInfo& row : TableOf(2, kind)) {
            if (row.implemented && row.protocolName == name) {
                // Stopping at the first match keeps one configured name from being written twice
                // when AddKexAlgorithm has added a row with a name already present.
                Join(result, name);
                break;
            }
        }
    }
    Assign(out, result);
}

// Version selects the tables at compile time; everything else is shared by both protocols. The
// flag n in the list methods is includeNone.
template <int Version>
class Support : public VUnknown<SSH::IAlgorithmSupport> {
public:
    bool HostKeyNamesToProtocol(const char* l, IString* o) override { return ToProtocol(T(kHostKey), l, o); }
    bool KexNamesToProtocol(const char* l, IString* o) override { return ToProtocol(T(kKex), l, o); }
    bool MacNamesToProtocol(const char* l, IString* o) override { return ToProtocol(T(kMac), l, o); }
    bool CipherNamesToProtocol(const char* l, IString* o) override { return ToProtocol(T(kCipher), l, o); }
    bool CompressionNamesToProtocol(const char* l, IString* o) override { return ToProtocol(T(kCompression), l, o); }
    bool AuthNamesToProtocol(const char* l, IString* o) override { return ToProtocol(T(kAuth), l, o); }
    bool HashNamesToProtocol(const char* l, IString* o) override { return ToProtocol(T(kHash), l, o); }
    bool HostKeyNamesToDisplay(const char* l, IString* o) override { return ToDisplay(T(kHostKey), l, o, false); }
    bool KexNamesToDisplay(const char* l, IString* o) override { return ToDisplay(T(kKex), l, o, false); }
    bool MacNamesToDisplay(const char* l, IString* o) override { return ToDisplay(T(kMac), l, o, false); }
    bool CipherNamesToDisplay(const char* l, IString* o) override { return ToDisplay(T(kCipher), l, o, false); }
    bool CompressionNamesToDisplay(const char* l, IString* o) override { return ToDisplay(T(kCompression), l, o, false); }
    bool AuthNamesToDisplay(const char* l, IString* o) override { return ToDisplay(T(kAuth), l, o, false); }
    bool HashNamesToDisplay(const char* l, IString* o) override { return ToDisplay(T(kHash), l, o, false); }
    // The flag here means defaults only, unlike the flag of the other list methods.
    void GetKexList(IString* o, bool defaultOnly) override { List(T(kKex), o, true, false, defaultOnly); }
    void GetKexDisplayList(IString* o) override { List(T(kKex), o, true, true, false); }
    void GetCipherList(IString* o, bool n) override { List(T(kCipher), o, n, false, false); }
    void GetCipherDisplayList(IString* o, bool n) override { List(T(kCipher), o, n, true, false); }
    void GetMacList(IString* o, bool n) override { List(T(kMac), o, n, false, false); }
    void GetMacDisplayList(IString* o, bool n) override { List(T(kMac), o, n, true, false); }
    void GetCompressionList(IString* o, bool n) override { List(T(kCompression), o, n, false, false); }
    void GetCompressionDisplayList(IString* o, bool n) override { List(T(kCompression), o, n, true, false); }
    void GetHostKeyList(IString* o, bool n) override { List(T(kHostKey), o, n, false, false); }
    void GetHostKeyDisplayList(IString* o, bool n) override { List(T(kHostKey), o, n, true, false); }
    void GetAuthList(IString* o, bool n) override { List(T(kAuth), o, n, false, false); }
    void GetAuthDisplayList(IString* o, bool n) override { List(T(kAuth), o, n, true, false); }
    void GetHashList(IString* o) override { List(T(kHash), o, true, false, false); }
    void GetHashDisplayList(IString* o) override { List(T(kHash), o, true, true, false); }
    int GetProtocolVersion() override { return Version; }

private:
    static const Table& T(Kind kind) { return TableOf(Version, kind); }
};

}  // namespace

namespace SSH1 {
class AlgorithmSupport : public Support<1> {};
}  // namespace SSH1

namespace SSH2 {
class AlgorithmSupport : public Support<2> {};
}  // namespace SSH2

namespace SSH {

// Any version other than 1 gives the SSH2 object, matching the choice in TableOf.
IAlgorithmSupport* CreateAlgorithmSupport(int protocolVersion)
{
    if (protocolVersion == 1)
        return new SSH1::AlgorithmSupport();
    return new SSH2::AlgorithmSupport();
}

// Generates five functions per kind, all bound to the SSH2 tables. The KeepUnknown variant is the
// only route to ToDisplay with keepUnknown set; the support objects always drop unknown names.
#define TW_KIND_FUNCTIONS(Name, kind)                                                           \
    bool Name##NamesToProtocol(const char* l, IString* o) { return ToProtocol(TableOf(2, kind), l, o); } \
    bool Name##NamesToDisplay(const char* l, IString* o) { return ToDisplay(TableOf(2, kind), l, o, false); } \
    bool Name##NamesToDisplayKeepUnknown(const char* l, IString* o)                           \
    {                                                                                          \
        return ToDisplay(TableOf(2, kind), l, o, true);                                        \
    }                                                                                          \
    const char* Get##Name##ProtocolName(unsigned i) { return NameByIndex(kind, i, false); }    \
    const char* Get##Name##DisplayName(unsigned i) { return NameByIndex(kind, i, true); }

// Hashes have no line here and are reached through the support objects.
TW_KIND_FUNCTIONS(HostKey, kHostKey)
TW_KIND_FUNCTIONS(Kex, kKex)
TW_KIND_FUNCTIONS(Mac, kMac)
TW_KIND_FUNCTIONS(Cipher, kCipher)
TW_KIND_FUNCTIONS(Compression, kCompression)
TW_KIND_FUNCTIONS(Auth, kAuth)

#undef TW_KIND_FUNCTIONS

}  // namespace SSH

namespace SSH2 {

void FilterImplementedHostKeys(const char* c, IString* o) { Filter(kHostKey, c, o); }
void FilterImplementedKex(const char* c, IString* o) { Filter(kKex, c, o); }
void FilterImplementedMacs(const char* c, IString* o) { Filter(kMac, c, o); }
void FilterImplementedCiphers(const char* c, IString* o) { Filter(kCipher, c, o); }
void FilterImplementedCompression(const char* c, IString* o) { Filter(kCompression, c, o); }

// Calls the enumerator with 0, 1, 2 and so on until it returns null, so it must have no gaps;
// NameByIndex meets this by skipping unimplemented rows itself.
VString BuildAlgorithmNameList(AlgorithmEnumerator enumerator, bool includeNone)
{
    VString list;
    for (unsigned i = 0;; i++) {
        const char* name = enumerator(i);
        if (!name)
            break;
        if (!includeNone && strcmp(name, "none") == 0)
            continue;
        Join(list, name);
    }
    return list;
}

// Same loop as BuildAlgorithmNameList, but for display names: the comparison is case-sensitive, so
// it has to look for "None" with a capital.
VString BuildAlgorithmDisplayList(AlgorithmEnumerator enumerator, bool includeNone)
{
    VString list;
    for (unsigned i = 0;; i++) {
        const char* name = enumerator(i);
        if (!name)
            break;
        if (!includeNone && strcmp(name, "None") == 0)
            continue;
        Join(list, name);
    }
    return list;
}

// Inserts before the row now at index, so 0 makes the new exchange the first choice. A negative
// index or one past the end appends: with the seven built-in rows, both -1 and 7 return 7. The row
// counts as implemented and default, and the FIPS filter is not applied to it. Call this after
// InitAlgorithmTables, which empties the table.
int AddKexAlgorithm(int index, const char* protocolName, const char* displayName)
{
    Table& table = TableOf(2, kKex);
    SSH::AlgorithmInfo row{true, protocolName, displayName, true};
    if (index < 0 || (unsigned)index >= table.GetCount())
        index = (int)table.Add(row);
    else
        table.InsertAt((unsigned)index, row);
    TraceLine(3, "KEX : Added [%1!d!] = %2", index, displayName);
    return index;
}

void InitAlgorithmTables(bool fipsMode)
{
    Tables& t = State();
    Fill(t.ssh2[kKex], kSsh2Kex, fipsMode);
    Fill(t.ssh2[kHostKey], kSsh2HostKeys, fipsMode);
    Fill(t.ssh2[kCipher], kSsh2Ciphers, fipsMode);
    Fill(t.ssh2[kMac], kSsh2Macs, fipsMode);
    Fill(t.ssh2[kCompression], kSsh2Compression, fipsMode);
    Fill(t.ssh2[kAuth], kSsh2Auth, fipsMode);
    Fill(t.ssh1[kKex], kSsh1Kex, fipsMode);
    Fill(t.ssh1[kHostKey], kSsh1HostKeys, fipsMode);
    Fill(t.ssh1[kCipher], kSsh1Ciphers, fipsMode);
    Fill(t.ssh1[kMac], kSsh1Macs, fipsMode);
    Fill(t.ssh1[kCompression], kSsh1Compression, fipsMode);
    Fill(t.ssh1[kAuth], kSsh1Auth, fipsMode);
    Fill(t.hashes, kHashes, fipsMode);
    // The constant rows all say unimplemented, so without this pass every hash lookup would fail
    // and the hash lists would be empty.
    for (SSH::AlgorithmInfo& row : t.hashes)
        row.implemented = HashImplemented(row.protocolName.GetString());
}

// Empties the rows but keeps the tables themselves, so later lookups simply find nothing and
// InitAlgorithmTables can fill them again.
void ClearAlgorithmTables()
{
    Tables& t = State();
    for (int kind = 0; kind < kKinds - 1; kind++) {
        t.ssh2[kind].RemoveAll();
        t.ssh1[kind].RemoveAll();
    }
    t.hashes.RemoveAll();
}

// Replaces the flag of every SSH2 host key row, in both directions: a row not named is switched
// off, including "null", and a named one is switched on even if its built-in flag was 0. Names
// without a row are ignored, so this cannot bring back a row that FIPS mode dropped.
void SetHostKeyAlgorithmsImplemented(IBuffer* serializedNames)
{
    VStringArray names;
    names.Deserialize(serializedNames);
    for (SSH::AlgorithmInfo& row : TableOf(2, kHostKey)) {
        bool listed = false;
        for (const VString& name : names)
            listed = listed || name == row.protocolName;
        row.implemented = listed;
    }
}

// Outside FIPS mode everything passes, even a null oid, and error is left untouched. In FIPS mode
// a null or unlisted oid is refused, and error is filled in if given.
bool IsFipsSignatureAlgorithm(const char* oid, bool fipsMode, VReportMessageParams* error)
{
    if (!fipsMode)
        return true;
    // Must stay sorted as strcmp orders text, not by numeric value, or the binary search misses
    // entries: "1.2.840.113549.1.1.13" comes before "1.2.840.113549.1.1.5" because '1' is less
    // than '5'.
    static const char* const kApproved[] = {
        "1.2.840.10040.4.3",     "1.2.840.10045.4.1",     "1.2.840.10045.4.3.2",
        "1.2.840.10045.4.3.3",   "1.2.840.10045.4.3.4",   "1.2.840.113549.1.1.11",
        "1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13", "1.2.840.113549.1.1.5",
        "1.3.14.3.2.13",         "1.3.14.3.2.15",         "1.3.14.3.2.27",
        "1.3.14.3.2.29",
    };
    if (oid && std::binary_search(std::begin(kApproved), std::end(kApproved), oid,
                                  [](const char* a, const char* b) { return strcmp(a, b) < 0; }))
        return true;
    if (error)
        *error = MakeSshError(kErrNotFipsAlgorithm);
    return false;
}

}  // namespace SSH2
