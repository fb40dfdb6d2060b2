// The checks both port-forward dialogs run on OK, and the page's search for
// an entry on an address and port, with the messages the user sees.
#include "options/forwarding/port_forward_edit_base.h"

#include <gtest/gtest.h>

#include <string>

#include "forward_test_support.h"

namespace {

using twtest::Forward;
using twtest::MessageOf;

class Checks : public PortForwardEditDialogBase {
public:
    Checks(SSH2::PortForwardItem* entry, twtest::TablePage* page) : PortForwardEditDialogBase(entry, page) {}
    QWidget* GetWindow() override { return nullptr; }
};

class PortForwardChecks : public ::testing::Test {
protected:
    PortForwardChecks() { twtest::App(); }
    twtest::TablePage page;
};

TEST_F(PortForwardChecks, ParsePortForBothLabels)
{
    struct Case {
        const char* text;
        int port;   // -1: refused
        const char* message;
    } cases[] = {
        {"", -1, "Please provide a value for %1 Port."},
        {"0", -1, "The %1 Port must be between 1 and 65535."},
        {"65536", -1, "The %1 Port must be between 1 and 65535."},
        {"080", 80, ""},
        {"65535", 65535, ""},
        {"ssh", 22, ""},
        {"22a", -1, "The %1 Port must be a number or service name."},
        {" ssh", -1, "Invalid value for %1 Port.  No service with the name ' ssh' was found."},
        {"nosuchservice", -1, "Invalid value for %1 Port.  No service with the name 'nosuchservice' was found."},
    };
    SSH2::PortForwardItem entry;
    Checks checks(&entry, &page);
    for (const char* label : {"Local", "Remote"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(label) + " '" + c.text + "'");
            uint16_t port = 7;
            bool ok = true;
            std::string shown = MessageOf([&] { ok = checks.ParsePort(c.text, port, label); });
            std::string expected = c.message;
            if (expected.find("%1") != std::string::npos)
                expected.replace(expected.find("%1"), 2, label);
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(ok, c.port >= 0);
            EXPECT_EQ(port, c.port >= 0 ? c.port : 7);
        }
    }
}

TEST_F(PortForwardChecks, NamesAddressesHostsAndApplications)
{
    page.table.AddUnique(Forward("web", "", "8080"));
    page.table.AddUnique(Forward("a|b", "", "9000"));
    SSH2::PortForwardItem fresh;
    SSH2::PortForwardItem barred = Forward("a|b", "", "9000");
    SSH2::PortForwardItem web = Forward("web", "", "8080");
    Checks added(&fresh, &page);
    Checks editedBar(&barred, &page);
    Checks editedWeb(&web, &page);
    struct Case {
        const char* name;
        std::function<bool()> check;
        const char* message;   // "": accepted
    } cases[] = {
        {"EmptyName", [&] { return added.ValidateName(""); },
         "Please provide a descriptive name for your forwarded connection."},
        {"OtherEntrysName", [&] { return added.ValidateName("web"); },
         "The name 'web' already exists.  Please specify a different name for the forwarded connection."},
        {"NameWithBar", [&] { return added.ValidateName("x|y"); },
         "Please specify a name that does not contain the '|' character."},
        {"UnchangedNameWithBar", [&] { return editedBar.ValidateName("a|b"); },
         "Please specify a name that does not contain the '|' character."},
        {"UnchangedName", [&] { return editedWeb.ValidateName("web"); }, ""},
        {"FreeName", [&] { return added.ValidateName("mail"); }, ""},
        {"HostNameAsAddress", [&] { return added.ValidateIpAddress("localhost"); },
         "The IP address is not a valid numeric address."},
        {"EmptyAddress", [&] { return added.ValidateIpAddress(""); },
         "The IP address is not a valid numeric address."},
        {"Ipv6Loopback", [&] { return added.ValidateIpAddress("::1"); }, ""},
        {"Ipv4Address", [&] { return added.ValidateIpAddress("10.0.0.1"); }, ""},
        {"EmptyHost", [&] { return added.ValidateHostname(""); },
         "Hostname must contain the name or IP address of the host."},
        {"HostWithBar", [&] { return added.ValidateHostname("db|x"); },
         "Please specify a hostname that does not contain the '|' character."},
        {"Host", [&] { return added.ValidateHostname("db.example"); }, ""},
        {"NoApplication", [&] { return added.ValidateApplication(""); }, ""},
        {"MissingApplication", [&] { return added.ValidateApplication("/no/such"); },
         "Application '/no/such' was not found."},
        {"Application", [&] { return added.ValidateApplication("/bin/sh"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        EXPECT_EQ(MessageOf([&] { ok = c.check(); }), c.message);
        EXPECT_EQ(ok, !*c.message);
    }
}

TEST_F(PortForwardChecks, PortInUseByTextOrByAddress)
{
    page.table.AddUnique(Forward("ssh", "", "22"));
    page.table.AddUnique(Forward("web", "10.0.0.1", "8080"));
    SSH2::PortForwardItem fresh;
    Checks checks(&fresh, &page);
    struct Case {
        const char* name;
        const char* port;
        const char* initial;
        const char* address;   // null: by text
        const char* message;
    } cases[] = {
        {"SameText", "22", "", nullptr,
         "The Local Port '22' is being used by the forwarded connection named 'ssh'.  Please choose a different port."},
        {"LeadingZeroIsAnotherText", "022", "", nullptr, ""},
        {"UnchangedPort", "22", "22", nullptr, ""},
        {"EmptyBindIsLoopback", "22", "", "127.0.0.1",
         "The Local Port '22' is being used by the forwarded connection named 'ssh'.  Please choose a different port."},
        {"ByAddressLeadingZero", "022", "", "127.0.0.1",
         "The Local Port '022' is being used by the forwarded connection named 'ssh'.  Please choose a different port."},
        {"OtherAddress", "8080", "", "127.0.0.1", ""},
        {"BoundAddress", "8080", "", "10.0.0.1",
         "The Local Port '8080' is being used by the forwarded connection named 'web'.  Please choose a different "
         "port."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        EXPECT_EQ(MessageOf([&] { ok = checks.CheckPortNotInUse(c.port, c.initial, "Local", c.address); }),
                  c.message);
        EXPECT_EQ(ok, !*c.message);
    }
}

TEST_F(PortForwardChecks, FindByAddressAndPortOverStoredEntries)
{
    page.table.AddUnique(Forward("service", "", "ssh"));
    page.table.AddUnique(Forward("broken", "", "80x"));
    page.table.AddUnique(Forward("zero", "127.0.0.1", "0"));
    page.table.AddUnique(Forward("plain", "", "8080"));
    page.table.AddUnique(Forward("six", "::1", "9000"));
    struct Case {
        const char* name;
        const char* address;
        const char* port;
        const char* found;   // null: none
    } cases[] = {
        {"EmptyBindFoundOnLoopbackPastUnparsedEntries", "127.0.0.1", "8080", "plain"},
        {"ZeroPortEntryBlocksNothing", "127.0.0.1", "5000", nullptr},
        {"Ipv6EntryOnItsAddress", "::1", "9000", "six"},
        {"Ipv6EntryNotOnIpv4", "127.0.0.1", "9000", nullptr},
        {"OtherAddress", "10.0.0.1", "8080", nullptr},
        {"PortZeroFindsNothing", "127.0.0.1", "0", nullptr},
        {"UnparsedPortFindsNothing", "127.0.0.1", "ssh", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SSH2::PortForwardItem* found = page.FindByAddressAndPort(c.address, c.port);
        if (!c.found) {
            EXPECT_EQ(found, nullptr) << found->name.GetString();
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found->name.GetString(), c.found);
        }
    }
}

}  // namespace
