#include "foundation/addresses/internet_address.h"

#include "foundation/addresses/address_family.h"

IInternetAddress* CreateAddressForFamily(const sockaddr* address, socklen_t length)
{
    if (!address || length < socklen_t(sizeof(sa_family_t)))
        return nullptr;
    VUnknownPointer<VInternetAddress> result(VInternetAddress::NewOfFamily(address->sa_family));
    if (result && !result->SetSockAddr(address, length))
        return nullptr;
    return result.Detach();
}
