#include "halyard/runtime/network_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <cstdio>
#include <map>
#include <string>

namespace Halyard {

bool EnumerateLocalInterfaces(int family, std::vector<NetworkInterface>& out)
{
    out.clear();
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    // The hardware addresses come as separate packet-family entries.
    std::map<std::string, std::vector<uint8_t>> hardware;
    for (struct ifaddrs* it = list; it; it = it->ifa_next) {
        if (it->ifa_addr && it->ifa_addr->sa_family == AF_PACKET) {
            auto* link = reinterpret_cast<const struct sockaddr_ll*>(it->ifa_addr);
            hardware[it->ifa_name].assign(link->sll_addr, link->sll_addr + link->sll_halen);
        }
    }
    for (struct ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr)
            continue;
        const int entryFamily = it->ifa_addr->sa_family;
        if (entryFamily != AF_INET && entryFamily != AF_INET6)
            continue;
        if (family && entryFamily != family)
            continue;
        char host[NI_MAXHOST];
        const socklen_t size = entryFamily == AF_INET ? sizeof(struct sockaddr_in) : sizeof(struct sockaddr_in6);
        if (getnameinfo(it->ifa_addr, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        NetworkInterface entry;
        entry.name = it->ifa_name;
        entry.family = entryFamily;
        entry.address = host;
        auto found = hardware.find(it->ifa_name);
        if (found != hardware.end())
            entry.hardwareAddress = found->second;
        out.push_back(entry);
    }
    freeifaddrs(list);
    return true;
}

VString FormatHardwareAddress(const std::vector<uint8_t>& address)
{
    std::string text;
    char digits[4];
    for (size_t i = 0; i < address.size(); ++i) {
        snprintf(digits, sizeof digits, "%02X", address[i]);
        if (i)
            text += '-';
        text += digits;
    }
    return VString(text.c_str());
}

VString GetFirstInterfaceAddress(int family)
{
    std::vector<NetworkInterface> interfaces;
    if (!EnumerateLocalInterfaces(family, interfaces) || interfaces.empty())
        return VString();
    return interfaces.front().address;
}

}  // namespace Halyard
