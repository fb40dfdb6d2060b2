#include "foundation/addresses/numeric_host_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "foundation/addresses/address_factory.h"
#include "foundation/text/vstring.h"

IInternetAddress* CreateAddressFromNumericHostW(const wchar_t* host, uint16_t port)
{
    VString text(host != nullptr ? host : L"");
    const char* node = text.IsEmpty() ? "0.0.0.0" : text.GetString();
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    if (strchr(node, ':') != nullptr) {
        hints.ai_family = AF_INET6;
    } else {
        // getaddrinfo would also take "127.1" or hexadecimal parts.
        in_addr check;
        if (inet_pton(AF_INET, node, &check) != 1)
            return nullptr;
        hints.ai_family = AF_INET;
    }
    addrinfo* result = nullptr;
    if (getaddrinfo(node, nullptr, &hints, &result) != 0 || result == nullptr)
        return nullptr;
    IInternetAddress* address = CreateAddressFromAddrinfo(result);
    freeaddrinfo(result);
    if (address != nullptr)
        address->SetPort(port);
    return address;
}
