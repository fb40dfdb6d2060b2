#include "halyard/runtime/network_interfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Halyard;

const NetworkInterface* FindAddress(const std::vector<NetworkInterface>& list, const char* address)
{
    for (const NetworkInterface& entry : list)
        if (entry.address == address)
            return &entry;
    return nullptr;
}

TEST(LocalInterfaces, LoopbackHasItsAddressesAndAnAllZeroHardwareAddress)
{
    std::vector<NetworkInterface> all;
    ASSERT_TRUE(EnumerateLocalInterfaces(0, all));
    const NetworkInterface* v4 = FindAddress(all, "127.0.0.1");
    ASSERT_NE(v4, nullptr);
    EXPECT_STREQ(v4->name.GetString(), "lo");
    EXPECT_EQ(v4->family, 2);
    EXPECT_STREQ(FormatHardwareAddress(v4->hardwareAddress).GetString(), "00-00-00-00-00-00");

    std::vector<NetworkInterface> ipv6;
    ASSERT_TRUE(EnumerateLocalInterfaces(10, ipv6));
    for (const NetworkInterface& entry : ipv6)
        EXPECT_EQ(entry.family, 10) << entry.address.GetString();
    EXPECT_EQ(FindAddress(ipv6, "127.0.0.1"), nullptr);
    const NetworkInterface* v6 = FindAddress(ipv6, "::1");
    if (v6) {
        EXPECT_STREQ(v6->name.GetString(), "lo");
    }
}

TEST(LocalInterfaces, FirstAddressIsTheFirstOfItsFamily)
{
    for (int family : {2, 10}) {
        std::vector<NetworkInterface> list;
        ASSERT_TRUE(EnumerateLocalInterfaces(family, list));
        const VString first = GetFirstInterfaceAddress(family);
        if (list.empty())
            EXPECT_TRUE(first.IsEmpty());
        else
            EXPECT_STREQ(first.GetString(), list.front().address.GetString());
    }
    EXPECT_FALSE(GetFirstInterfaceAddress(2).IsEmpty());  // lo at least
    EXPECT_TRUE(GetFirstInterfaceAddress(1).IsEmpty());   // no interface has local-socket addresses
}

TEST(LocalInterfaces, HardwareAddressText)
{
    EXPECT_STREQ(FormatHardwareAddress({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}).GetString(), "00-1A-2B-3C-4D-5E");
    EXPECT_STREQ(FormatHardwareAddress({0xff}).GetString(), "FF");
    EXPECT_TRUE(FormatHardwareAddress({}).IsEmpty());
}

}  // namespace
