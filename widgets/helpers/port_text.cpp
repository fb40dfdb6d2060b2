#include "widgets/helpers/port_text.h"

#include <netdb.h>
#include <arpa/inet.h>

#include <cstring>

VString SplitAtFirst(VString& text, const char* separator)
{
    int at = text.Find(VString(separator));
    if (at < 0)
        return text;
    VString before = text.Left(at);
    text = text.Mid(at + 1);
    return before;
}

uint32_t PortFromServiceText(const VString& text)
{
    const char* s = text.GetString();
    if (s[0] >= '0' && s[0] <= '9') {
        uint32_t port = 0;
        for (; *s >= '0' && *s <= '9'; ++s)
            port = port * 10 + (uint32_t)(*s - '0');
        return port;
    }
    struct servent entry;
    struct servent* found = nullptr;
    char buffer[4096];
    if (getservbyname_r(s, "tcp", &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
        return 0;
    return ntohs((uint16_t)found->s_port);
}
