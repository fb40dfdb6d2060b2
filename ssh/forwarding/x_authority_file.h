// The X authority file (the X Window System's Xauthority format) and the
// DISPLAY variable: where the local X server is and which cookie it wants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text/vstring.h"

namespace SSH2 {

struct XDisplay {
    bool unixSocket = false;
    VString host;        // the socket path of a Unix display
    uint16_t port = 0;   // 6000 + number for a TCP display
    VString number;      // decimal digits
    std::vector<std::string> hostNames;
    // Raw address bytes with their family (AF_INET, AF_INET6).
    std::vector<std::pair<int, std::string>> addresses;
};

class XAuthorityFile {
public:
    enum : uint16_t { kFamilyInternet = 0, kFamilyLocal = 256, kFamilyWild = 65535 };
    struct XAuthEntry {
        uint16_t family = 0;
        std::string address;
        std::string number;
        std::string name;
        std::string data;
    };

    // An empty path: $XAUTHORITY, then $HOME/.Xauthority.
    explicit XAuthorityFile(const VString& path) : m_path(path) {}

    // False with the code in `error` (a file error or a message code).
    bool Read(uint32_t& error);
    // Parses the records of a whole file; false when one is cut short (the
    // records before it stay).
    bool Parse(const std::string& bytes);
    // The first entry of the display's number that names one of its hosts
    // or addresses, or any host by the wildcard family.
    bool FindEntry(const XDisplay& display, XAuthEntry& entry) const;
    const std::vector<XAuthEntry>& GetEntries() const { return m_entries; }

    // From $DISPLAY; returns its text, empty when it is not set.
    static VString ParseDisplay(XDisplay& display);
    static VString ParseDisplayText(const char* text, XDisplay& display);

private:
    VString m_path;
    std::vector<XAuthEntry> m_entries;
};

}  // namespace SSH2
