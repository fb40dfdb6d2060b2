#include "ssh/channels/port_forward_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "foundation/text/string_array.h"

using SSH2::PortForwardItem;

namespace {

PortForwardItem Sample()
{
    PortForwardItem item;
    item.name = "Web";
    item.listenPortText = "8080";
    item.listenPort = 8080;
    item.useDestHost = 1;
    item.destHost = "intranet.tarnwick.example";
    item.destPortText = "80";
    item.destPort = 80;
    item.application = "/usr/bin/xdg-open";
    item.arguments = "http://localhost:8080/a|b";
    return item;
}

TEST(PortForwardItem, IdentityAndEquality)
{
    PortForwardItem a, b;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.IsSameItem(b));
    EXPECT_EQ(b.id, a.id + 1);

    PortForwardItem copy = a;
    EXPECT_TRUE(copy == a);
    EXPECT_TRUE(copy.IsSameItem(a));
    b = a;
    EXPECT_TRUE(b.IsSameItem(a));

    PortForwardItem other;
    other.autoPort = 1;
    EXPECT_TRUE(other == a) << "autoPort and id are not compared";
}

TEST(PortForwardItem, EveryComparedFieldCounts)
{
    struct Change {
        const char* field;
        void (*apply)(PortForwardItem&);
    } changes[] = {
        {"name case", [](PortForwardItem& i) { i.name = "web"; }},
        {"name trailing space", [](PortForwardItem& i) { i.name = "Web "; }},
        {"bindAddress", [](PortForwardItem& i) { i.bindAddress = "127.0.0.1"; }},
        {"listenPortText", [](PortForwardItem& i) { i.listenPortText = "08080"; }},
        {"listenPort", [](PortForwardItem& i) { i.listenPort = 8081; }},
        {"useDestHost", [](PortForwardItem& i) { i.useDestHost = 0; }},
        {"destHost", [](PortForwardItem& i) { i.destHost = "Intranet.tarnwick.example"; }},
        {"destPortText", [](PortForwardItem& i) { i.destPortText = "http"; }},
        {"destPort", [](PortForwardItem& i) { i.destPort = 81; }},
        {"application", [](PortForwardItem& i) { i.application.Empty(); }},
        {"arguments", [](PortForwardItem& i) { i.arguments = "x"; }},
        {"dynamic", [](PortForwardItem& i) { i.dynamic = 1; }},
    };
    const PortForwardItem original = Sample();
    for (const Change& c : changes) {
        PortForwardItem copy = original;
        c.apply(copy);
        EXPECT_TRUE(copy != original) << c.field;
        EXPECT_TRUE(copy.IsSameItem(original)) << c.field;
    }
}

TEST(PortForwardItem, IdsAreUniqueAcrossThreads)
{
    std::vector<uint32_t> ids[4];
    std::vector<std::thread> threads;
    for (auto& list : ids)
        threads.emplace_back([&list] {
            for (int i = 0; i < 2000; ++i)
                list.push_back(PortForwardItem().id);
        });
    for (auto& t : threads)
        t.join();
    std::vector<uint32_t> all;
    for (auto& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(PortForwardItem, PortFromText)
{
    struct Case {
        const char* text;
        uint16_t port;
    } cases[] = {
        {"22", 22},      {"8080abc", 8080}, {"65536", 0},  {"65537", 1},
        {"ssh", 22},     {"no-such-service-name", 0},     {"", 0},
        {" 22", 0},      {"-1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SSH2::PortFromText(c.text), c.port) << "'" << c.text << "'";
}

TEST(PortForwardItem, StoredLineRoundTrips)
{
    PortForwardItem plain = Sample();
    PortForwardItem bound = Sample();
    bound.bindAddress = "192.0.2.7";
    bound.useDestHost = 0;
    bound.destHost.Empty();
    bound.destPortText = "ssh";
    bound.destPort = 22;
    PortForwardItem dynamic;
    dynamic.name = "socks";
    dynamic.listenPortText = "1080";
    dynamic.listenPort = 1080;
    dynamic.dynamic = 1;

    struct Case {
        PortForwardItem item;
        const char* line;
    } cases[] = {
        {plain, "Web|8080|1|intranet.tarnwick.example|80|/usr/bin/xdg-open|http://localhost:8080/a|b"},
        {bound, "Web|192.0.2.7,8080|0||ssh|/usr/bin/xdg-open|http://localhost:8080/a|b"},
        {dynamic, "socks|1080|0|socks,|||"},
    };
    for (const Case& c : cases) {
        VString line = SSH2::FormatPortForwardLine(c.item);
        EXPECT_EQ(line, c.line);
        PortForwardItem back = SSH2::ParsePortForwardLine(line);
        EXPECT_TRUE(back == c.item) << c.line;
        EXPECT_FALSE(back.IsSameItem(c.item));
        EXPECT_EQ(back.autoPort, 0);
    }
}

TEST(PortForwardItem, ReadingStoredLines)
{
    struct Expect {
        const char* line;
        const char* bindAddress;
        const char* listenPortText;
        uint8_t useDestHost;
        const char* destHost;
        uint8_t dynamic;
        const char* destPortText;
        const char* arguments;
    } cases[] = {
        {"n|22", "", "22", 1, "", 0, "", ""},
        {"n|host,", "", "host", 1, "", 0, "", ""},
        {"n|22,22|0|h|1", "", "22", 0, "h", 0, "1", ""},
        {"n|a,b,c|1|h|1", "a", "b,c", 1, "h", 0, "1", ""},
        {"n|1||h|2", "", "1", 1, "h", 0, "2", ""},
        {"n|1|00|h|2", "", "1", 1, "h", 0, "2", ""},
        {"n|1|0|SOCKS,|2", "", "1", 0, "", 1, "2", ""},
        {"n|1|0|socks,4,5|2", "", "1", 0, "", 1, "2", ""},
        {"n|1|0|socks,4,,left|2", "", "1", 0, "left", 1, "2", ""},
        {"n|1|0|sock|2", "", "1", 0, "sock", 0, "2", ""},
        {"n|1|1|h|2|app|a|b|c", "", "1", 1, "h", 0, "2", "a|b|c"},
    };
    for (const Expect& c : cases) {
        PortForwardItem item = SSH2::ParsePortForwardLine(c.line);
        EXPECT_EQ(item.name, "n") << c.line;
        EXPECT_EQ(item.bindAddress, c.bindAddress) << c.line;
        EXPECT_EQ(item.listenPortText, c.listenPortText) << c.line;
        EXPECT_EQ(item.useDestHost, c.useDestHost) << c.line;
        EXPECT_EQ(item.destHost, c.destHost) << c.line;
        EXPECT_EQ(item.dynamic, c.dynamic) << c.line;
        EXPECT_EQ(item.destPortText, c.destPortText) << c.line;
        EXPECT_EQ(item.arguments, c.arguments) << c.line;
        EXPECT_EQ(item.listenPort, SSH2::PortFromText(c.listenPortText)) << c.line;
    }
}

TEST(PortForwardItem, TablesReadInLineOrderAfterEmptying)
{
    VArray<PortForwardItem> table;
    table.Add(Sample());
    VStringArray lines;
    lines.Add("a|1|1|h|2||");
    lines.Add("b|3|0|socks,|||");
    SSH2::ReadPortForwardTable(lines, table);
    ASSERT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(table[0].name, "a");
    EXPECT_EQ(table[1].name, "b");
    EXPECT_FALSE(table[0].IsSameItem(table[1]));
    VStringArray again;
    SSH2::WritePortForwardTable(table, again);
    EXPECT_TRUE(again == lines);
}

}  // namespace
