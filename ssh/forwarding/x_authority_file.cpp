/*
 * Loads length-prefixed authority records into m_entries and picks the one that fits a display.
 * Read chooses the path and hands the whole file to Parse, which walks it with a bounds-checked
 * Reader and replaces the earlier entries. ParseDisplay turns the environment text into an
 * XDisplay without touching the file; FindEntry then compares the two, so Read or Parse has to run
 * first. The addresses of a TCP display are not filled in here: the caller adds them before an
 * entry can match by address.
 */
#include "ssh/forwarding/x_authority_file.h"

#include <sys/socket.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace SSH2 {

namespace {

// Cursor over the file's bytes. It holds a reference, so the string must outlive it, and m_at
// never passes the end, which keeps the unsigned subtractions from wrapping.
class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    bool AtEnd() const { return m_at >= m_bytes.size(); }
    bool U16(uint16_t& value)
    {
        if (m_bytes.size() - m_at < 2)
            return false;
        // Big-endian. The casts to uint8_t stop a negative char from sign-extending: bytes 01 00
        // give 256, kFamilyLocal.
        value = (uint16_t)(((uint8_t)m_bytes[m_at] << 8) | (uint8_t)m_bytes[m_at + 1]);
        m_at += 2;
        return true;
    }
    bool Field(std::string& value)
    {
        uint16_t n;
        if (!U16(n) || m_bytes.size() - m_at < n)
            return false;
        value.assign(m_bytes, m_at, n);
        m_at += n;
        return true;
    }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
};

}  // namespace

bool XAuthorityFile::Read(uint32_t& error)
{
    std::string path = m_path.GetString();
    if (path.empty()) {
        if (const char* env = getenv("XAUTHORITY"))
            path = env;
        else if (const char* home = getenv("HOME"))
            path = std::string(home) + "/.Xauthority";
    }
    if (path.empty()) {
        error = 0xE110009D;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A failed open need not set errno, so zero is replaced to keep the code non-zero on
        // failure.
        error = errno ? (uint32_t)errno : (uint32_t)ENOENT;
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    // An empty file passes and leaves no entries.
    if (!Parse(all.str())) {
        error = 0xE110009E;
        return false;
    }
    return true;
}

bool XAuthorityFile::Parse(const std::string& bytes)
{
    m_entries.clear();
    Reader reader(bytes);
    while (!reader.AtEnd()) {
        XAuthEntry entry;
        if (!reader.U16(entry.family) || !reader.Field(entry.address) || !reader.Field(entry.number) ||
            !reader.Field(entry.name) || !reader.Field(entry.data))
            return false;
        // Stored with the socket family so that it compares with addresses.
        if (entry.family == kFamilyInternet && entry.address.size() == 4)
            entry.family = AF_INET;
        m_entries.push_back(entry);
    }
    return true;
}

bool XAuthorityFile::FindEntry(const XDisplay& display, XAuthEntry& found) const
{
    for (const XAuthEntry& entry : m_entries) {
        if (entry.number != display.number.GetString())
            continue;
        // A wildcard entry matches at once; the loops below only add matches and cannot undo it.
        bool match = entry.family == kFamilyWild;
        if (entry.family == kFamilyLocal) {
            match = entry.address == display.host.GetString();
            for (const std::string& name : display.hostNames)
                match = match || entry.address == name;
        } else {
            for (const auto& address : display.addresses)
                match = match || (address.first == entry.family && address.second == entry.address);
        }
        if (match) {
            found = entry;
            return true;
        }
    }
    return false;
}

VString XAuthorityFile::ParseDisplay(XDisplay& display)
{
    const char* text = getenv("DISPLAY");
    if (!text)
        return VString();
    return ParseDisplayText(text, display);
}

VString XAuthorityFile::ParseDisplayText(const char* text, XDisplay& display)
{
    display = XDisplay();
    std::string value = text;
    // The last colon splits host from number, so an IPv6 host keeps its own: "::1:10.0" gives host
    // "::1" and number 10.
    size_t colon = value.rfind(':');
    std::string host = colon == std::string::npos ? value : value.substr(0, colon);
    unsigned number = 0;
    if (colon != std::string::npos) {
        std::string rest = value.substr(colon + 1);
        rest = rest.substr(0, rest.find('.'));
        char* end = nullptr;
        unsigned long n = strtoul(rest.c_str(), &end, 10);
        // An empty number, trailing letters or a value above 65535 all count as display 0.
        number = (!rest.empty() && end && *end == 0 && n <= 0xFFFF) ? (unsigned)n : 0;
    }
    display.number.FormatMessage("%1!u!", number);
    if (!host.empty() && host != "unix" && host != ":") {
        display.host = host.c_str();
        display.port = (uint16_t)(6000 + number);
    } else {
        display.unixSocket = true;
        display.host.FormatMessage("/tmp/.X11-unix/X%1!u!", number);
        // A Unix display is this host: real authority files name it by the
        // host name (or the wildcard family).
        char name[256] = {0};
        if (gethostname(name, sizeof name - 1) == 0)
            display.hostNames.push_back(name);
    }
    return VString(text);
}

}  // namespace SSH2
