/*
 * Looks up, adds and removes the lines of a host key index, along with the public key files those
 * lines name. Load parses the index into m_entries, keeping what Matches accepts, and m_position
 * picks the entry that the key, copy and replace calls work on, so Load or AddKey has to run
 * before them. Both index formats end up as the same Entry, and entries are written back in the
 * new format alone. An addition appends a line under the folder lock; a removal, under the same
 * lock, writes the surviving lines to a temporary file and moves it over the index. Failures are
 * described in m_error, which stays clear when there is simply no index.
 */
#include "ssh/keys/host_key_db.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "foundation/files/directory.h"
#include "foundation/text/istring.h"
#include "foundation/addresses/numeric_host_address.h"
#include "foundation/files/path_macros.h"
#include "foundation/files/paths.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/text_file.h"
#include "foundation/text/tokenize.h"
#include "foundation/files/vfile.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/keyfiles/rfc4716_file.h"
#include "ssh/ssh_errors.h"

namespace SSH2 {

namespace {

const char kIndexName[] = "HostKeyDB.txt";
const char kOldIndexName[] = "hostsmap.txt";
const char kTempPrefix[] = "TWK";

// Names from the index become paths in the folder: nothing that leaves it.
bool IsSafeKeyFileName(const VString& name)
{
    // Without a slash the name is a single path component, and "." and ".." are the two such
    // components that would name a folder. So "../x.pub" fails on its slash, while "host..pub"
    // passes.
    return !name.IsEmpty() && name.Find('/') < 0 && name != "." && name != "..";
}

IInternetAddress* NumericAddress(const char* host, uint16_t port)
{
    // A null host is treated as empty text. Callers test the result for null to tell a host name
    // from a numeric address.
    VUnicodeString wide(host ? host : "");
    return CreateAddressFromNumericHostW(wide.GetString(), port);
}

VString AddressText(IInternetAddress* address)
{
    return VString(address->GetAddressText(false));
}

bool IsAnyAddress(IInternetAddress* address)
{
    const void* bytes;
    int length;
    // An address whose bytes cannot be had counts as a specific one, so ParseIndexLine keeps its
    // text.
    if (!address->GetAddressBytes(&bytes, &length))
        return false;
    for (int i = 0; i < length; i++)
        if (static_cast<const unsigned char*>(bytes)[i] != 0)
            return false;
    return true;
}

bool ParsePort(const VString& text, uint16_t& port)
{
    // Five digits give at most 99999, so the sum below cannot overflow before the range check.
    // "00022" gives 22; "65536" and an empty text fail. On failure the caller's port is left as it
    // was.
    if (text.IsEmpty() || text.GetLength() > 5)
        return false;
    uint32_t value = 0;
    for (int i = 0; i < text.GetLength(); i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (uint32_t)(text[i] - '0');
    }
    if (value > 65535)
        return false;
    port = (uint16_t)value;
    return true;
}

// "192.0.2.10:22", "[2001:db8::1]:22"; a text without a port gives port 0.
IInternetAddress* AddressFromHostPort(const VString& text)
{
    VString host = text;
    uint16_t port = 0;
    if (!text.IsEmpty() && text[0] == '[') {
        int close = text.Find(']');
        if (close < 0)
            return nullptr;
        // In "[2001:db8::1]:22" the bracket closes at index 12, so the 11 characters from index 1
        // are the host and ":22" is the rest. An empty rest keeps port 0, but "[::1]22" and
        // "[::1]:" are refused.
        host = text.Mid(1, close - 1);
        VString rest = text.Mid(close + 1);
        if (!rest.IsEmpty() && (rest[0] != ':' || !ParsePort(rest.Mid(1), port)))
            return nullptr;
    } else {
        int colon = text.Find(':');
        // Exactly one colon separates host and port. With two or more, as in "2001:db8::1", the
        // text is a bare IPv6 address and is taken whole, with port 0.
        if (colon >= 0 && text.Find(':', colon + 1) < 0) {
            host = text.Left(colon);
            if (!ParsePort(text.Mid(colon + 1), port))
                return nullptr;
        }
    }
    if (host.IsEmpty())
        return nullptr;
    return NumericAddress(host.GetString(), port);
}

VString FormatAddressWithPort(IInternetAddress* address)
{
    VString text = AddressText(address);
    VString port;
    port.FormatMessage("%1!hu!", (unsigned)address->GetPort());
    // IPv6 text needs the brackets: without them AddressFromHostPort would see several colons and
    // take the port for part of the address.
    VString result = text.Find(':') >= 0 ? "[" + text + "]" : text;
    result += ":";
    result += port;
    return result;
}

VString HostToFileName(const VString& text, char replacement)
{
    VString name = text;
    name.MakeLower();
    name.Replace(':', replacement);
    name.Replace('\\', replacement);
    name.Replace('/', replacement);
    return name;
}

bool SameEntryLine(const HostKeyDatabase::Entry& a, const HostKeyDatabase::Entry& b)
{
    // Host names compare without regard to case and the other three fields exactly; isSsh1 takes
    // no part. Lines that repeat an entry are thus the same entry to TakeOut and leave the index
    // together.
    return a.host.CompareNoCase(b.host) == 0 && a.address == b.address && a.port == b.port &&
           a.keyFileName == b.keyFileName;
}

}  // namespace

// An exclusive flock on the folder, held while the index changes.
class HostKeyDatabase::FolderLock {
public:
    // The lock is on the folder and not on the index because a rewrite replaces the index file: a
    // lock held on the old file would not stop a program that opens the new one. O_CLOEXEC keeps a
    // program started meanwhile from inheriting the descriptor and, with it, the lock.
    explicit FolderLock(const VString& folder) : m_fd(open(folder.GetString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        int result;
        // The call blocks until other holders let go, and a signal arriving during the wait only
        // starts it again.
        do {
            result = flock(m_fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            // close may change errno, and callers report errno after IsHeld returns false, so the
            // value from flock is put back.
            int saved = errno;
            close(m_fd);
            m_fd = -1;
            errno = saved;
        }
    }
    ~FolderLock()
    {
        // Closing the descriptor is what releases the lock.
        if (m_fd >= 0)
            close(m_fd);
    }
    // A copy would close the same descriptor a second time and drop the lock while the other
    // object still relied on it.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool IsHeld() const { return m_fd >= 0; }

private:
    // -1 when the folder could not be opened or locked.
    int m_fd;
};

// ---- Parsing

VString HostKeyDatabase::CanonicalHost(const char* text)
{
    if (!text)
        return VString();
    VUnknownPointer<IInternetAddress> address(NumericAddress(text, 0));
    // Host names pass through with their case kept, which is why Matches compares hosts without
    // regard to case. The port plays no part here, so 0 is passed.
    if (!address)
        return VString(text);
    return AddressText(address);
}

bool HostKeyDatabase::ParseIndexLine(const VString& line, Entry& entry)
{
    if (line.IsEmpty() || line[0] == '#')
        return false;
    VArray<VString> fields, delimiters, quotes;
    delimiters.Add(",");
    quotes.Add("\"\"");
    Tokenize(line, fields, delimiters, quotes, false, true);
    if (fields.GetCount() != 4 || !IsSafeKeyFileName(fields[3]))
        return false;
    VUnknownPointer<IInternetAddress> address(AddressFromHostPort(fields[2]));
    if (!address)
        return false;
    // Any '1' in the protocol field marks an SSH-1 entry. EntryLineText writes "1" or "2", which
    // read back the same way.
    entry.isSsh1 = fields[0].Find('1') >= 0;
    entry.host = fields[1];
    entry.address = IsAnyAddress(address) ? VString() : AddressText(address);
    entry.port = address->GetPort();
    entry.keyFileName = fields[3];
    return true;
}

bool HostKeyDatabase::ParseOldIndexLine(const VString& line, Entry& entry)
{
    if (line.IsEmpty() || line[0] == '#')
        return false;
    VString text = line;
    bool plain = false;
    // A leading '*' says that host and address are literal, so the underscore decoding at the end
    // is skipped for this line.
    if (text[0] == '*') {
        plain = true;
        text = text.Mid(1);
    }
    // Fields are collected in a local entry, so a line refused halfway leaves the caller's entry
    // untouched.
    Entry result;
    if (text.Left(5) == "SSH1:") {
        result.isSsh1 = true;
        text = text.Mid(5);
    }
    int equals = text.Find('=');
    if (equals < 0)
        return false;
    result.keyFileName = text.Mid(equals + 1);
    if (!IsSafeKeyFileName(result.keyFileName))
        return false;
    text = text.Left(equals);
    int first = text.Find(':');
    // With no colon the whole text is the host; the address stays empty and the port 0, which
    // Matches accepts for any port.
    if (first < 0) {
        result.host = text;
        entry = result;
        return true;
    }
    int second = text.Find(':', first + 1);
    if (second < 0)
        return false;
    result.host = text.Left(first);
    result.address = text.Mid(first + 1, second - first - 1);
    if (!ParsePort(text.Mid(second + 1), result.port))
        result.port = 0;
    // The same text in both places means the key was stored for an address without a name. The
    // comparison comes before decoding, while both parts are still in their stored form.
    if (result.host == result.address)
        result.host.Empty();
    if (!plain) {
        for (VString* part : {&result.host, &result.address}) {
            VString decoded = *part;
            // Colons separate the fields in this format, so IPv6 addresses are stored with
            // underscores: "2001_db8__1" has three and is decoded to "2001:db8::1". A part with
            // fewer than two, such as "my_host", is left as it is.
            if (decoded.Replace('_', ':') < 2)
                continue;
            VUnknownPointer<IInternetAddress> address(NumericAddress(decoded.GetString(), 0));
            *part = address ? AddressText(address) : decoded;
        }
    }
    entry = result;
    return true;
}

// ---- Database

HostKeyDatabase::HostKeyDatabase(const char* folder) : m_position(0)
{
    VString expanded = ExpandPathMacros(VString(folder ? folder : ""), nullptr, nullptr, nullptr, 0);
    m_indexPath = CombinePath(expanded, kIndexName);
}

HostKeyDatabase::~HostKeyDatabase() {}

IHostKeyDatabase* CreateHostKeyDatabase(const char* folder)
{
    return new HostKeyDatabase(folder);
}

HostKeyDatabase::Entry& HostKeyDatabase::Current()
{
    // The reference points into m_entries, so do not keep it across Load, RemoveEntries or AddKey,
    // which empty the list or add to it.
    return m_entries.GetAt((unsigned)m_position);
}

VString HostKeyDatabase::Folder() const
{
    return GetParentFolder(m_indexPath);
}

VString HostKeyDatabase::KeyFilePath(const Entry& entry) const
{
    return CombinePath(Folder(), entry.keyFileName);
}

void HostKeyDatabase::SetFileError(uint32_t code, const VString& path, int error)
{
    // The error number arrives by value, so calls made here cannot disturb the one being reported.
    m_error = MakeSshError(code);
    m_error.AddArgument(path.GetString());
    m_error.AddArgument(strerror(error));
}

bool HostKeyDatabase::Next()
{
    // At the last entry the position stays where it is, so the current entry remains usable after
    // false. An empty list also gives false, as 0 + 1 is not below 0.
    if ((unsigned)(m_position + 1) >= m_entries.GetCount())
        return false;
    m_position++;
    return true;
}

bool HostKeyDatabase::OpenIndex(VTextFile& file, bool& oldFormat)
{
    VFilePermissions folderMode(0700);
    // The result is not checked here; a folder that could not be made shows up as the failure of
    // the open below.
    CreateDirectoryTree(Folder(), &folderMode);
    file.SetShareMode(kShareRead | kShareWrite);
    oldFormat = false;
    if (file.Open(m_indexPath.GetString(), kAccessRead, kOpenExisting))
        return true;
    int error = errno;
    VString path = m_indexPath;
    // Only a missing new index leads to the old one. Any other failure, such as denied access, is
    // reported, since falling back would show outdated entries as if they were current.
    if (error == ENOENT) {
        oldFormat = true;
        path = CombinePath(Folder(), kOldIndexName);
        if (file.Open(path.GetString(), kAccessRead, kOpenExisting))
            return true;
        error = errno;
    }
    // Neither index exists: the caller gets false with a clear error, which tells an empty
    // database from an unreadable one.
    if (error == ENOENT)
        m_error = VReportMessageParams();
    else
        SetFileError(kErrHostKeyDbOpen, m_indexPath, error);
    return false;
}

bool HostKeyDatabase::Matches(const Entry& entry, const char* host, const char* address, uint16_t port, bool ssh1,
                              const VString& wantedHost, const VString& wantedAddress)
{
    // An entry with neither host nor address matches nothing, not even the request for everything
    // below.
    if (entry.host.IsEmpty() && entry.address.IsEmpty())
        return false;
    // With no criteria every remaining entry matches, whatever its kind; ssh1 is not looked at.
    if (!host && !address && port == 0)
        return true;
    if (address) {
        if (entry.address.IsEmpty() || entry.address != wantedAddress)
            return false;
        if (host && *host && !entry.host.IsEmpty() && entry.host.CompareNoCase(wantedHost) != 0)
            return false;
    } else if (entry.host.IsEmpty() || entry.host.CompareNoCase(wantedHost) != 0) {
        return false;
    }
    // Port 0 on either side accepts any port.
    if (port != 0 && entry.port != 0 && port != entry.port)
        return false;
    return entry.isSsh1 == ssh1;
}

int HostKeyDatabase::Load(const char* host, const char* address, uint16_t port, bool ssh1)
{
    m_entries.RemoveAll();
    m_position = 0;
    m_error = VReportMessageParams();
    // An empty address has to become null, or Matches would demand an address match that no entry
    // could meet instead of comparing hosts.
    if (address && !*address)
        address = nullptr;
    VTextFile file;
    bool oldFormat;
    if (!OpenIndex(file, oldFormat))
        return 0;
    // Both names are made canonical once, before the loop, so that different spellings of one
    // numeric address compare equal to the text stored in the entries.
    const VString wantedHost = CanonicalHost(host);
    const VString wantedAddress = CanonicalHost(address);
    VString line;
    while (file.ReadLine(line)) {
        Entry entry;
        if (!(oldFormat ? ParseOldIndexLine(line, entry) : ParseIndexLine(line, entry)))
            continue;
        if (!Matches(entry, host, address, port, ssh1, wantedHost, wantedAddress))
            continue;
        // Only the entries asked for cost a look at their key file.
        if (!VPathStatus(KeyFilePath(entry).GetString()).Exists())
            continue;
        m_entries.Add(entry);
    }
    // 0 stands for "nothing matched" as well as for an index that could not be read; m_error tells
    // them apart.
    return (int)m_entries.GetCount();
}

bool HostKeyDatabase::FindKey(PublicKey* key)
{
    Entry& entry = Current();
    m_error = VReportMessageParams();
    if (!key)
        return false;
    VReportMessageParams error;
    VUnknownPointer<KeyStore> store(OpenKeyFile(KeyFilePath(entry).GetString(), error, false));
    if (!store) {
        m_error = error;
        return false;
    }
    bool found = false;
    // The loop ends in one of three ways: the key is found, the file runs out of keys, which gives
    // false with m_error clear, or a stored key cannot be read, which gives false with m_error
    // set.
    while (!found && store->MoveNext()) {
        std::unique_ptr<PublicKey> stored(store->GetPublicKey());
        if (!stored) {
            m_error = *store->GetError();
            break;
        }
        found = key->Equals(stored.get());
    }
    return found;
}

bool HostKeyDatabase::GetEntryFileInfo(unsigned char** data, uint32_t* size, int* handle)
{
    *data = nullptr;
    *size = 0;
    *handle = -1;
    VString path = KeyFilePath(Current());
    VFile file;
    file.SetShareMode(kShareRead);
    if (!file.LoadWholeFile(path.GetString())) {
        SetFileError(kErrCannotLoadPublicKeyFile, path, errno);
        return false;
    }
    uint64_t loaded = file.GetLoadedSize();
    // An empty key file is a success with null data and size 0. The descriptor is then detached so
    // that it stays open after the local VFile is gone.
    if (loaded > 0) {
        *data = new unsigned char[(size_t)loaded];
        memcpy(*data, file.GetLoadedData(), (size_t)loaded);
    }
    *size = (uint32_t)loaded;
    *handle = file.Detach();
    return true;
}

void HostKeyDatabase::ReleaseEntryFileInfo(unsigned char* data, int handle)
{
    // Accepts what a failed GetEntryFileInfo leaves behind: null data and handle -1 are both
    // harmless here.
    delete[] data;
    if (handle >= 0)
        close(handle);
}

bool HostKeyDatabase::GetEntryKey(IString* sha1, IString* md5, IString* sha256)
{
    VString path = KeyFilePath(Current());
    VReportMessageParams error;
    VUnknownPointer<KeyStore> store(OpenKeyFile(path.GetString(), error, false));
    if (!store) {
        m_error = MakeSshError(kErrCannotCreateKeyStore);
        m_error.AddArgument(path.GetString());
        m_error.AddTextArgument(error.GetText());
        return false;
    }
    // Just the first key in the file is fingerprinted. A file with no key and a key that cannot be
    // read share the error path below.
    std::unique_ptr<PublicKey> key(store->MoveNext() ? store->GetPublicKey() : nullptr);
    if (!key) {
        m_error = MakeSshError(kErrCannotCreatePublicKey);
        m_error.AddArgument(path.GetString());
        m_error.AddTextArgument(store->GetError()->GetText());
        return false;
    }
    key->GetFingerprint(sha1, kFingerprintSha1);
    key->GetFingerprint(md5, kFingerprintMd5);
    key->GetFingerprint(sha256, kFingerprintSha256);
    return true;
}

bool HostKeyDatabase::CreateKeyFileFor(Entry& entry)
{
    VString base = entry.isSsh1 ? "SSH1:" : "";
    VString port;
    port.FormatMessage("%1!hu!", (unsigned)entry.port);
    // An SSH-2 entry for "host.example" without an address on port 22 gives "host.example::22",
    // which becomes the file name "host.example__22.pub".
    base += entry.host + ":" + entry.address + ":" + port;
    base = HostToFileName(base, '_');
    // When the plain name is taken a hexadecimal counter is added: "host.example__22(0001).pub"
    // comes second, and the tenth retry has "(000a)".
    for (uint32_t n = 0;; n++) {
        VString name = base;
        if (n > 0)
            name.FormatMessage("%1(%2!04x!)", base.GetString(), n);
        name += ".pub";
        VFile file;
        file.SetPermissions(VFilePermissions(0644));
        // Creating the file is itself the test for a free name, so no other program can take the
        // name between a check and the creation. The empty file reserves it until AddKey saves the
        // key there.
        if (file.Open(CombinePath(Folder(), name).GetString(), kAccessWrite, kCreateNew)) {
            entry.keyFileName = name;
            return true;
        }
        // Only a taken name is worth another try; with any other error the loop would never end.
        if (errno != EEXIST) {
            SetFileError(kErrHostKeyDbWrite, base, errno);
            return false;
        }
    }
}

VString HostKeyDatabase::EntryLineText(const Entry& entry)
{
    VString addressField;
    VUnknownPointer<IInternetAddress> address(NumericAddress(entry.address.GetString(), entry.port));
    if (address)
        addressField = FormatAddressWithPort(address);
    VString line = entry.isSsh1 ? "1" : "2";
    line += "," + entry.host + "," + addressField + "," + entry.keyFileName;
    return line;
}

bool HostKeyDatabase::WriteEntryLine(VTextFile& file, Entry& entry, const VString& path)
{
    // The key file is made first because the line has to contain its name. Entries that already
    // have a name keep it.
    if (entry.keyFileName.IsEmpty() && !CreateKeyFileFor(entry))
        return false;
    if (!file.WriteLine(EntryLineText(entry))) {
        SetFileError(kErrHostKeyDbWrite, path, errno);
        return false;
    }
    return true;
}

bool HostKeyDatabase::AddKey(PublicKey* key, const char* host, const char* address, uint16_t port, bool ssh1)
{
    Entry entry;
    entry.isSsh1 = ssh1;
    entry.port = port;
    if (host && *host)
        entry.host = CanonicalHost(host);
    if (address && *address)
        entry.address = CanonicalHost(address);

    const VString folder = Folder();
    if (!CreateDirectoryTree(folder, nullptr)) {
        SetFileError(kErrHostKeyDbOpen, m_indexPath, errno);
        return false;
    }
    {
        FolderLock lock(folder);
        if (!lock.IsHeld()) {
            SetFileError(kErrHostKeyDbOpen, m_indexPath, errno);
            return false;
        }
        // Decided inside the lock: another program may just have converted.
        if (!VPathStatus(m_indexPath.GetString()).Exists() &&
            VPathStatus(CombinePath(folder, kOldIndexName).GetString()).Exists() && !Rewrite(nullptr))
            return false;
        // Conversion had to come before this open, which creates the new index when it is missing:
        // from then on OpenIndex no longer looks at the old one, and its entries would drop out of
        // sight.
        VTextFile index;
        index.SetEncoding(kTextEncodingUtf8);
        index.SetShareMode(kShareRead | kShareWrite);
        if (!index.Open(m_indexPath.GetString(), kAccessRead | kAccessAppendData, kOpenAlways)) {
            SetFileError(kErrHostKeyDbOpen, m_indexPath, errno);
            return false;
        }
        if (!WriteEntryLine(index, entry, m_indexPath))
            return false;
    }
    // The lock is released by now. The new entry is made the current one because ReplaceEntryKey
    // finds its file through Current.
    m_position = (int)m_entries.Add(entry);
    return ReplaceEntryKey(key);
}

bool HostKeyDatabase::ReplaceEntryKey(PublicKey* key)
{
    // The key file keeps its name, so the index line needs no change.
    VString path = KeyFilePath(Current());
    VUnknownPointer<StandardKeyFile> store(new StandardKeyFile());
    store->SetPath(path.GetString());
    bool ok = store->SavePublicKey(key);
    if (!ok) {
        m_error = MakeSshError(kErrCannotSavePublicKeyFile);
        m_error.AddArgument(path.GetString());
        m_error.AddTextArgument(store->GetError()->GetText());
    }
    return ok;
}

bool HostKeyDatabase::RemoveEntry()
{
    Entry current = Current();
    const VString folder = Folder();
    FolderLock lock(folder);
    if (!lock.IsHeld()) {
        SetFileError(kErrHostKeyDbOpen, m_indexPath, errno);
        return false;
    }
    // Only the files change: m_entries and the position still hold the removed entry until the
    // next Load, so a walk with Next can go on.
    return Rewrite(&current);
}

// One line of the index as the rewrites leave it: states[k] is the line
// after k rewrites (the first reads the index's own format, the later ones
// the new format), worked out only as far as a walk needs.
struct HostKeyDatabase::IndexLine {
    struct State {
        VString text;
        bool parsed = false;
        Entry entry;
    };
    // Must hold the first state before At is called, as At builds each state from the one before
    // it; ReadIndexLines puts it there.
    std::vector<State> states;
    // Cleared by TakeOut; a line that is not alive is skipped by later searches and left out of
    // the new index.
    bool alive = true;

    // The reference is good until a later call adds a state to this line, because the vector may
    // then move its contents.
    const State& At(size_t rewrites)
    {
        // The early return needs three states because the first may be in the old format, so its
        // likeness to the second proves nothing. Once the second and third agree, a request for
        // 1000 rewrites is answered without building more.
        while (states.size() <= rewrites) {
            // Two new-format states alike: no rewrite changes it any more.
            if (states.size() >= 3 && states.back().text == states[states.size() - 2].text)
                return states.back();
            const State& last = states.back();
            State next;
            // Comments and other lines that are no entry are carried over unchanged.
            next.text = last.parsed ? EntryLineText(last.entry) : last.text;
            // The new text is parsed again instead of copying the entry, so the state is exactly
            // what a reader of the rewritten index would get.
            next.parsed = ParseIndexLine(next.text, next.entry);
            states.push_back(next);
        }
        return states[rewrites];
    }
};

// The index's lines, and the temporary file that will replace it, made
// first so that nothing is deleted when it cannot be. Called with the
// folder lock held.
bool HostKeyDatabase::ReadIndexLines(std::vector<IndexLine>& lines, VTextFile& temp, VString& tempPath)
{
    VTextFile old;
    bool oldFormat;
    if (!OpenIndex(old, oldFormat))
        return false;
    VString text;
    // Every line is kept, parsed or not, so a rewrite preserves comments and their place.
    while (old.ReadLine(text)) {
        IndexLine line;
        line.states.emplace_back();
        IndexLine::State& first = line.states.back();
        first.text = text;
        first.parsed = oldFormat ? ParseOldIndexLine(text, first.entry) : ParseIndexLine(text, first.entry);
        lines.push_back(std::move(line));
    }
    temp.SetEncoding(kTextEncodingUtf8);
    // The temporary file is made in the index's own folder so that the later move stays within one
    // file system.
    if (!temp.CreateTempFile(Folder().GetString(), kTempPrefix, 0, tempPath)) {
        SetFileError(kErrHostKeyDbOpen, tempPath.IsEmpty() ? Folder() : tempPath, errno);
        return false;
    }
    return true;
}

// What a rewrite leaving out `gone` does to the lines as they stand after
// `rewrites` rewrites: its lines go, and its key file when no other entry
// names it. False, with nothing taken out, when the file stays.
bool HostKeyDatabase::TakeOut(std::vector<IndexLine>& lines, size_t rewrites, const Entry& gone)
{
    bool referenced = false;
    std::vector<size_t> goes;
    for (size_t n = 0; n < lines.size(); n++) {
        if (!lines[n].alive)
            continue;
        const IndexLine::State& state = lines[n].At(rewrites);
        if (!state.parsed)
            continue;
        // If hosts "a.example" and "b.example" both name "k.pub", taking out the first removes its
        // line, but the second counts as a reference and the key file stays.
        if (SameEntryLine(state.entry, gone))
            goes.push_back(n);
        else if (state.entry.keyFileName == gone.keyFileName)
            referenced = true;
    }
    if (!referenced) {
        VString keyPath = KeyFilePath(gone);
        // A key file that is already gone is no obstacle to removing its lines.
        if (!DeleteFile(keyPath.GetString()) && errno != ENOENT) {
            SetFileError(kErrHostKeyDbDelete, keyPath, errno);
            return false;
        }
    }
    // Lines are marked only after the key file has been dealt with, so a failed deletion leaves
    // them all in place.
    for (size_t n : goes)
        lines[n].alive = false;
    return true;
}

// The living lines, each as it stands after `rewrites` rewrites, in place
// of the index; no rewrite drops the temporary file.
bool HostKeyDatabase::ReplaceIndex(std::vector<IndexLine>& lines, size_t rewrites, VTextFile& temp,
                                   const VString& tempPath)
{
    // With 0 rewrites nothing is written: the temporary file is deleted and the result is true,
    // with m_error left as the caller had it.
    bool ok = rewrites > 0;
    for (IndexLine& line : lines) {
        if (ok && line.alive && !temp.WriteLine(line.At(rewrites).text)) {
            SetFileError(kErrHostKeyDbWrite, tempPath, errno);
            ok = false;
        }
    }
    // The file is closed before it is deleted or moved, so that the index is never replaced by one
    // still being written.
    temp.Close();
    if (!ok) {
        DeleteFile(tempPath.GetString());
        return rewrites == 0;
    }
    // The index itself is untouched up to here, so a failure while writing leaves the old one in
    // force.
    if (!MoveFile(tempPath.GetString(), m_indexPath.GetString())) {
        SetFileError(kErrHostKeyDbWrite, m_indexPath, errno);
        return false;
    }
    return true;
}

// Called with the folder lock held.
bool HostKeyDatabase::Rewrite(const Entry* leaveOut)
{
    std::vector<IndexLine> lines;
    VTextFile temp;
    VString tempPath;
    if (!ReadIndexLines(lines, temp, tempPath))
        return false;
    // When the entry cannot be taken out, ReplaceIndex is called with 0 just to drop the temporary
    // file, and m_error keeps the reason set by TakeOut.
    if (leaveOut && !TakeOut(lines, 0, *leaveOut)) {
        ReplaceIndex(lines, 0, temp, tempPath);
        return false;
    }
    // One rewrite turns each parsed line into the new format, so a null leaveOut amounts to a
    // plain conversion. An old index stays on disk but is not opened while the new one exists.
    return ReplaceIndex(lines, 1, temp, tempPath);
}

bool HostKeyDatabase::RemoveEntries(const HostKeyEntryName* names, int count, int* removed)
{
    *removed = 0;
    // The loaded list is dropped even when count is 0, so Load has to be called again before any
    // call that uses the current entry.
    m_entries.RemoveAll();
    m_position = 0;
    m_error = VReportMessageParams();
    if (count <= 0)
        return true;
    FolderLock lock(Folder());
    if (!lock.IsHeld()) {
        SetFileError(kErrHostKeyDbOpen, m_indexPath, errno);
        return false;
    }
    std::vector<IndexLine> lines;
    VTextFile temp;
    VString tempPath;
    if (!ReadIndexLines(lines, temp, tempPath))
        return false;
    // Each name is found and taken out as Load, the walk and Rewrite would
    // on the index that the names before it left.
    size_t rewrites = 0;
    bool all = true;
    for (int i = 0; all && i < count; i++) {
        const HostKeyEntryName& name = names[i];
        const char* address = name.address && *name.address ? name.address : nullptr;
        const VString wantedHost = CanonicalHost(name.host);
        const VString wantedAddress = CanonicalHost(address);
        // Matches alone would accept other spellings, empty fields and port 0; comparing with the
        // exact texts as well picks the very entry the name was taken from.
        const VString exactHost(name.host ? name.host : "");
        const VString exactAddress(name.address ? name.address : "");
        const Entry* found = nullptr;
        for (IndexLine& line : lines) {
            if (!line.alive)
                continue;
            const IndexLine::State& state = line.At(rewrites);
            const Entry& entry = state.entry;
            if (state.parsed && entry.isSsh1 == name.ssh1 && entry.host == exactHost &&
                entry.address == exactAddress && entry.port == name.port &&
                Matches(entry, name.host, address, name.port, name.ssh1, wantedHost, wantedAddress) &&
                VPathStatus(KeyFilePath(entry).GetString()).Exists()) {
                found = &entry;
                break;
            }
        }
        // TakeOut gets its own copy of the entry, independent of the states that At may still add.
        // A missing entry or a failed deletion ends the loop, but what was taken out before is
        // still written below.
        all = found && TakeOut(lines, rewrites, Entry(*found));
        // Counts the names done and also selects the state the next name is matched against. If
        // the second of three names has no entry, rewrites stays 1, `*removed` becomes 1 and the
        // result is false.
        if (all)
            ++rewrites;
    }
    if (!ReplaceIndex(lines, rewrites, temp, tempPath))
        return false;
    *removed = int(rewrites);
    return all;
}

int HostKeyDatabase::CopyEntryTo(const char* folder, bool overwrite)
{
    const Entry& entry = Current();
    VFile source;
    source.SetShareMode(kShareRead);
    if (!source.LoadWholeFile(KeyFilePath(entry).GetString()))
        return errno;
    VString target = VString(folder ? folder : "") + "/" + entry.keyFileName;
    VFile out;
    out.SetPermissions(VFilePermissions(0644));
    // Without overwrite the open itself refuses an existing target, which is how EEXIST reaches
    // the caller.
    if (!out.Open(target.GetString(), kAccessRead | kAccessWrite, overwrite ? kCreateAlways : kCreateNew))
        return errno;
    int written = 0;
    const unsigned size = (unsigned)source.GetLoadedSize();
    if (size > 0 && (!out.Write(source.GetLoadedData(), size, &written) || written != (int)size)) {
        // A short write may leave errno at 0, which would read as success, so EIO takes its place.
        // The number is saved before Close and DeleteFile, which can change errno, and the partial
        // copy is then removed.
        int error = errno ? errno : EIO;
        out.Close();
        DeleteFile(target.GetString());
        return error;
    }
    return 0;
}

}  // namespace SSH2
