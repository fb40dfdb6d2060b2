#include "config/model/protocol_names.h"

#include <cstring>

namespace {

struct NamePair {
    const char* stored;
    const char* display;
};

const NamePair kRenamed[] = {
    {"Telnet/SSL", "Telnet/TLS"},
    {"FTP/SSL (implicit)", "FTP/TLS (implicit)"},
    {"FTP/SSL (explicit)", "FTP/TLS (explicit)"},
};

}  // namespace

VString ProtocolDisplayName(const char* storedName)
{
    if (!storedName)
        return VString();
    for (const NamePair& pair : kRenamed)
        if (strcmp(storedName, pair.stored) == 0)
            return VString(pair.display);
    return VString(storedName);
}

VString CanonicalProtocolName(const char* displayName)
{
    if (!displayName)
        return VString();
    for (const NamePair& pair : kRenamed)
        if (strcmp(displayName, pair.display) == 0)
            return VString(pair.stored);
    return VString(displayName);
}
