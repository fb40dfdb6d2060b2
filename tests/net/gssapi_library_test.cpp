// Loading the GSSAPI provider library by name. The process-wide table is
// loaded once, so the missing-library case has this program to itself.
#include <gtest/gtest.h>

#include <string>

#include "net/gssapi_context.h"

namespace {

TEST(GssapiLibraryTest, LoadsByNameOrFallback)
{
    struct Case {
        const char* setting;       // null: the default
        uint32_t code;
        const char* loadedFrom;    // expected file, null when none
        const char* textStart;
    } cases[] = {
        // Debian has no "libgssapi.so": the fallback serves.
        {nullptr, 0, "libgssapi_krb5.so.2", nullptr},
        {"libgssapi_krb5.so.2", 0, "libgssapi_krb5.so.2", nullptr},
        // A named library is tried alone.
        {"libtw-no-such-gssapi.so", kStatusGssapiMissing, nullptr,
         "Could not load libgssapi.so; please ask your sysadmin to create\n"
         "a soft link from your gssapi provider library to libgssapi.so.\n"},
        // A library without the functions.
        {"libz.so.1", kStatusGssapiSymbol, nullptr, "Could not load symbol from library 'libz.so.1': "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(default)");
        SetGssapiLibraryName(c.setting);
        GssapiFunctionTable table;
        LoadGssapiLibrary(&table);
        EXPECT_EQ(table.loadStatus.GetCode(), c.code);
        if (c.loadedFrom) {
            EXPECT_STREQ(table.loadedFrom.GetString(), c.loadedFrom);
            EXPECT_NE(table.init_sec_context, nullptr);
            EXPECT_NE(table.verify_mic, nullptr);
        } else {
            EXPECT_EQ(table.display_status, nullptr);
        }
        if (c.textStart) {
            std::string text = table.loadStatus.GetText();
            EXPECT_EQ(text.rfind(c.textStart, 0), 0u) << text;
        }
        UnloadGssapiLibrary(&table);
        EXPECT_EQ(table.init_sec_context, nullptr);
        EXPECT_EQ(table.loadStatus.GetCode(), c.code);
    }
    SetGssapiLibraryName(nullptr);
    EXPECT_STREQ(GetGssapiLibraryName().GetString(), "libgssapi.so");
}

TEST(GssapiLibraryTest, MissingLibraryFailsEveryCallButDefaultCredentials)
{
    SetGssapiLibraryName("libtw-no-such-gssapi.so");
    FreeGssapiLibrary();
    {
        VGssapiUserContext context(false);
        VStringArray mechanisms;
        EXPECT_FALSE(context.GetMechanisms(&mechanisms));
        EXPECT_EQ(context.GetLastError().GetCode(), kStatusGssapiMissing);
        EXPECT_FALSE(IsGssapiMechanismAvailable("1.2.840.113554.1.2.2"));
        EXPECT_FALSE(context.SetTargetName("host@localhost"));
        EXPECT_EQ(context.GetLastError().GetCode(), kStatusGssapiMissing);

        const uint8_t* out = nullptr;
        uint32_t outLength = 0, consumed = 0;
        EXPECT_FALSE(context.InitContext(nullptr, 0, &out, &outLength, &consumed));
        EXPECT_FALSE(context.GetMic(nullptr, 0, &out, &outLength));
        EXPECT_EQ(context.GetLastError().GetCode(), kStatusGssapiMissing);
        // No name: the default credential, without calling the provider.
        EXPECT_TRUE(context.AcquireCredentials(nullptr, kCredentialInitiate));
        EXPECT_FALSE(context.AcquireCredentials("host@localhost", kCredentialInitiate));
    }

    // Not retried while the process lives.
    SetGssapiLibraryName(nullptr);
    EXPECT_EQ(GetGssapiLibrary()->loadStatus.GetCode(), kStatusGssapiMissing);
    FreeGssapiLibrary();
}

TEST(GssapiLibraryTest, AReloadOpensTheFileTheFirstLoadFoundUntilFreed)
{
    FreeGssapiLibrary();
    EXPECT_TRUE(IsGssapiMechanismAvailable("1.2.840.113554.1.2.2"));
    // Unloaded since; the next load takes the same file, not the new name.
    SetGssapiLibraryName("libtw-no-such-gssapi.so");
    EXPECT_TRUE(IsGssapiMechanismAvailable("1.2.840.113554.1.2.2"));
    FreeGssapiLibrary();
    EXPECT_FALSE(IsGssapiMechanismAvailable("1.2.840.113554.1.2.2"));
    SetGssapiLibraryName(nullptr);
    FreeGssapiLibrary();
}

}  // namespace
