#include "foundation/text/oid_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/version_text.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

std::string Bytes(const VString& s)
{
    return std::string(s.GetString(), size_t(s.GetLength()));
}

std::string Text(const std::vector<unsigned char>& bytes, bool header)
{
    return OidToText(bytes.data(), bytes.size(), header).GetString();
}

// Object identifiers with long arcs, a long DER length and a first arc of 2.
TEST(OidReference, AgreesWithOpenssl)
{
    std::string longOid = "1.3.6.1.4.1";
    for (int i = 0; i < 40; ++i)
        longOid += "." + std::to_string(4000000000u - i * 12345u);
    const std::string oids[] = {
        "1.2.840.113554.1.2.2", "1.3.6.1.5.5.2", "2.100.3", "2.999", "0.9.2342.19200300.100.1.1",
        "1.2.4294967295", "2.47.1", longOid,
    };
    twtest::TempDir dir("oid");
    for (const std::string& oid : oids) {
        std::string file = dir.File("oid.der");
        twtest::ProcessResult r =
            twtest::RunProcess({"openssl", "asn1parse", "-genstr", "OID:" + oid, "-out", file});
        ASSERT_EQ(0, r.exitCode) << oid << r.errors;
        std::string der = twtest::ReadFileContents(file);
        EXPECT_EQ(der, Bytes(TextToOid(oid.c_str(), true))) << oid;
        EXPECT_EQ(der.substr(der[1] & 0x80 ? 2 + (der[1] & 0x7F) : 2),
                  Bytes(TextToOid(oid.c_str(), false)))
            << oid;
        std::vector<unsigned char> bytes(der.begin(), der.end());
        EXPECT_EQ(oid, Text(bytes, true)) << oid;
    }

    // What openssl refuses, as text and as DER, is refused here too.
    for (const char* text : {"1.40", "3.0", "1.2x.3", "1.-1.2"}) {
        twtest::ProcessResult r =
            twtest::RunProcess({"openssl", "asn1parse", "-genstr", std::string("OID:") + text, "-out", "/dev/null"});
        EXPECT_NE(0, r.exitCode) << text;
        EXPECT_TRUE(TextToOid(text, true).IsEmpty()) << text;
    }
    const std::vector<unsigned char> badDer[] = {
        {6, 2, 0x27, 0x81}, {6, 3, 0x2b, 0x80, 0x01}, {6, 2, 0x80, 0x01}, {6, 3, 0x2b, 0x03, 0x80}, {6, 0}};
    for (const std::vector<unsigned char>& der : badDer) {
        twtest::ProcessResult r = twtest::RunProcess({"openssl", "asn1parse", "-inform", "DER"},
                                                     std::string(der.begin(), der.end()));
        EXPECT_NE(r.output.find("BAD OBJECT"), std::string::npos) << r.output << r.errors;
        EXPECT_EQ("", Text(der, true)) << r.output;
    }
}

TEST(OidText, Cases)
{
    struct Case {
        std::vector<unsigned char> bytes;
        bool header;
        const char* text;
    };
    const Case cases[] = {
        {{6, 2, 42, 3}, true, "1.2.3"},
        {{42, 3}, false, "1.2.3"},
        {{100}, false, "2.20"},                 // 80 and above: first arc 2
        {{79}, false, "1.39"},
        {{129, 52, 3}, false, "2.100.3"},       // a first subidentifier of two groups
        {{42, 3, 0x81}, false, ""},             // the last arc cut off
        {{0x27, 0x81}, false, ""},              // not "0.39"
        {{0x2b, 0x80, 0x01}, false, ""},        // not in its shortest form: not "1.3.1"
        {{0x80, 0x01}, false, ""},              // so too the first subidentifier
        {{0x2b, 0x81, 0x00}, false, "1.3.128"}, // a zero group after the first is fine
        {{136}, false, ""},                     // an unfinished first subidentifier
        {{}, false, ""},
        {{6, 0}, true, ""},
        {{5, 2, 42, 3}, true, ""},              // not the OID tag
        {{6, 3, 42, 3}, true, ""},              // content longer than the data
        {{6, 0x81, 2, 42, 3}, true, "1.2.3"},   // long-form length
        {{6, 0x82, 0}, true, ""},               // length bytes beyond the data
        {{6}, true, ""},
        {{42, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, false, "1.2.4294967295"},
        {{42, 0x90, 0x80, 0x80, 0x80, 0x00}, false, ""},   // 2^32: refused, not read as 0
        {{42, 0x81, 0x80, 0x80, 0x80, 0x80, 0x00}, false, ""},
        {{0x90, 0x80, 0x80, 0x80, 0x00}, false, ""},       // a first subidentifier of 2^32
    };
    for (const Case& c : cases) {
        std::string shown;
        for (unsigned char b : c.bytes)
            shown += std::to_string(b) + " ";
        EXPECT_EQ(c.text, Text(c.bytes, c.header)) << shown;
    }

    EXPECT_EQ(std::string("\x06\x02\x2a\x03", 4), Bytes(TextToOid("1.2.3", true)));
    EXPECT_EQ(std::string("\x81\x34", 2), Bytes(TextToOid("2.100", false)));
    const char* refused[] = {"5",      "1..2",   "",       ".1.2",   "1.2.",   "1.39.4294967296",
                             "1.39.99999999999999999999", "2.4294967216", "1.40", "0.40", "3.0",
                             "1.2x.3", "1.-1.2", "1.+2",  "1.2.x",  " 1.2",   nullptr};
    for (const char* text : refused)
        EXPECT_TRUE(TextToOid(text, true).IsEmpty()) << (text ? text : "(null)");
    // Leading zeros are only digits, as openssl reads them.
    EXPECT_EQ(std::string("\x2a\x03", 2), Bytes(TextToOid("1.02.03", false)));
}

TEST(VersionText, Formats)
{
    VVersionInfo version = {1, 2, 3, 45};
    EXPECT_EQ(VString("1.2.3 (build 45)"), FormatVersionText(version));
    EXPECT_EQ(VString("Version 1.2.3 (build 45)   -   R"), FormatVersionLine(version, "R"));
    VVersionInfo big = {65535, 0, 4294967295u, 0};
    EXPECT_EQ(VString("65535.0.4294967295 (build 0)"), FormatVersionText(big));
}

}  // namespace
