#include "foundation/reports/log_event.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <ctime>

#include "foundation/time/time_functions.h"

namespace {

IInternetAddress* Loopback(uint16_t port)
{
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return CreateAddressForFamily(reinterpret_cast<sockaddr*>(&sin), sizeof sin);
}

TEST(LogEvent, DefaultEventHasNoMessageAndTheTimeNow)
{
    time_t before = time(nullptr);
    VLogEvent event;
    time_t after = time(nullptr);
    EXPECT_EQ(event.GetMessage(), nullptr);
    EXPECT_EQ(event.GetTopic(), -1);
    EXPECT_EQ(event.GetSessionId(), 0u);
    EXPECT_EQ(event.GetClientAddress(), nullptr);
    EXPECT_EQ(event.GetServerAddress(), nullptr);
    FILETIME time;
    event.GetTime(&time);
    event.GetTime(nullptr);
    uint64_t ticks = FileTimeToUInt64(time);
    EXPECT_EQ(ticks % 10000000u, 0u);  // whole seconds
    int64_t seconds = int64_t((ticks - kFileTimeUnixEpoch) / 10000000u);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(LogEvent, MessageIsCopiedInAndHandedOutWithAReference)
{
    VLogEvent event;
    event.SetMessage(nullptr);
    EXPECT_EQ(event.GetMessage(), nullptr);

    VUnknownPointer<VReportMessageParams> record(new VReportMessageParams(0xE1040004));
    record->AddArgument("unused");
    event.SetMessage(record);
    record.Reset();  // the event holds a copy, not the record
    IReportMessageParams* message = event.GetMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetCode(), 0xE1040004u);
    EXPECT_STREQ(message->GetText(), "Connection timed out\n");
    EXPECT_EQ(message->AddRef(), 3);  // the event's own, ours, this one
    message->Release();
    message->Release();

    // Back to the "no message" code: none again.
    VReportMessageParams none(kLogEventNoMessage);
    event.SetMessage(&none);
    EXPECT_EQ(event.GetMessage(), nullptr);
}

TEST(LogEvent, AddressesKeepTheirReferences)
{
    VLogEvent event;
    VUnknownPointer<IInternetAddress> address(Loopback(22));
    ASSERT_NE(address, nullptr);
    event.SetClientAddress(address);
    address.Reset();
    // The one already held, set again, stays alive.
    VUnknownPointer<IInternetAddress> held(event.GetClientAddress());
    event.SetClientAddress(held);
    held.Reset();
    VUnknownPointer<IInternetAddress> again(event.GetClientAddress());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetPort(), 22);
    again.Reset();
    event.SetClientAddress(nullptr);
    EXPECT_EQ(event.GetClientAddress(), nullptr);
}

TEST(LogEvent, CopyFromAnotherEvent)
{
    VLogEvent source;
    VUnknownPointer<IInternetAddress> client(Loopback(1022));
    VUnknownPointer<IInternetAddress> server(Loopback(22));
    source.SetClientAddress(client);
    source.SetServerAddress(server);
    source.SetTime(UInt64ToFileTime(kFileTimeUnixEpoch + 5 * kFileTimeTicksPerSecond));
    source.SetSessionId(9);
    source.SetTopic(200);
    source.SetUserName(L"anna");
    source.SetMethod(L"GET");
    source.SetUriStem(L"/home/anna");
    source.SetStatus(-3);
    source.SetClientToServerBytes(1ull << 40);
    source.SetServerToClientBytes(77);
    VReportMessageParams record(0xE1040039);
    record.AddArgument("/K");
    source.SetMessage(&record);

    VLogEvent copy(source);
    client.Reset();
    server.Reset();
    FILETIME t;
    copy.GetTime(&t);
    EXPECT_EQ(FileTimeToUInt64(t), kFileTimeUnixEpoch + 5 * kFileTimeTicksPerSecond);
    EXPECT_EQ(copy.GetSessionId(), 9u);
    EXPECT_EQ(copy.GetTopic(), 200);
    VUnicodeStringI user, method, uri;
    copy.GetUserName(&user);
    copy.GetMethod(&method);
    copy.GetUriStem(&uri);
    copy.GetUserName(nullptr);
    EXPECT_TRUE(user == L"anna");
    EXPECT_TRUE(method == L"GET");
    EXPECT_TRUE(uri == L"/home/anna");
    EXPECT_EQ(copy.GetStatus(), -3);
    EXPECT_EQ(copy.GetClientToServerBytes(), 1ull << 40);
    EXPECT_EQ(copy.GetServerToClientBytes(), 77u);
    VUnknownPointer<IInternetAddress> c(copy.GetClientAddress());
    VUnknownPointer<IInternetAddress> s(copy.GetServerAddress());
    ASSERT_NE(c, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c->GetPort(), 1022);
    EXPECT_EQ(s->GetPort(), 22);
    c.Reset();
    s.Reset();
    VUnknownPointer<IReportMessageParams> message(copy.GetMessage());
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->GetText(), "/K requires additional parameters\n");
    message.Reset();

    // An event without a message copies none.
    VLogEvent plain;
    VLogEvent plainCopy(plain);
    EXPECT_EQ(plainCopy.GetMessage(), nullptr);
}

TEST(InternetAddress, SocketAddressesOfBothFamilies)
{
    VUnknownPointer<IInternetAddress> v4(Loopback(2222));
    ASSERT_NE(v4, nullptr);
    EXPECT_TRUE(v4->GetAddressText(true) == L"127.0.0.1:2222");
    EXPECT_TRUE(v4->GetAddressText(false) == L"127.0.0.1");
    EXPECT_EQ(v4->GetFamily(), 2);
    const void* bytes;
    int length;
    ASSERT_TRUE(v4->GetAddressBytes(&bytes, &length));
    EXPECT_EQ(length, 4);
    EXPECT_EQ(static_cast<const unsigned char*>(bytes)[0], 127);
    const sockaddr* sa;
    socklen_t salen;
    ASSERT_TRUE(v4->GetSockAddr(&sa, &salen));
    EXPECT_EQ(salen, 16u);
    v4->SetPort(65535);
    v4->SetProtocol(6);
    EXPECT_TRUE(v4->GetAddressText(true) == L"127.0.0.1:65535");
    EXPECT_EQ(v4->GetProtocol(), 6);
    v4.Reset();

    sockaddr_in6 sin6 = {};
    sin6.sin6_family = AF_INET6;
    sin6.sin6_port = htons(8022);
    inet_pton(AF_INET6, "fe80::1", &sin6.sin6_addr);
    VUnknownPointer<IInternetAddress> v6(CreateAddressForFamily(reinterpret_cast<sockaddr*>(&sin6), sizeof sin6));
    ASSERT_NE(v6, nullptr);
    EXPECT_TRUE(v6->GetAddressText(false) == L"fe80::1");
    EXPECT_EQ(v6->GetPort(), 8022);
    ASSERT_TRUE(v6->GetAddressBytes(&bytes, &length));
    EXPECT_EQ(length, 16);
    v6.Reset();

    sockaddr_in short4 = {};
    short4.sin_family = AF_INET;
    EXPECT_EQ(CreateAddressForFamily(reinterpret_cast<sockaddr*>(&short4), 8), nullptr);
    sockaddr unix_family = {};
    unix_family.sa_family = AF_APPLETALK;
    EXPECT_EQ(CreateAddressForFamily(&unix_family, sizeof unix_family), nullptr);
    EXPECT_EQ(CreateAddressForFamily(nullptr, 16), nullptr);
}

}  // namespace
