#include "config/import_export_client_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "config/ini_backend.h"
#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "config/profile_store.h"
#include "config/xml_backend.h"
#include "foundation/reports/report_message_destination.h"
#include "support/process.h"
#include "support/temp_dir.h"

using twtest::ReadFileContents;
using twtest::RunProcess;
using twtest::TempDir;

namespace {

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Keeps what the settings engine hands to its sink.
class Sink : public VReportMessageDestination {
public:
    Sink() : VReportMessageDestination(L"sink") {}
    void Report(IReportMessageParams* message) override
    {
        lines.push_back(std::to_string(message->GetTopic()) + " " + message->GetOneLineTextTrimmed());
    }
    void ReportEvent(ILogEvent*) override {}
    std::vector<std::string> lines;
};

// The log's lines without their time stamps; every line must carry one.
std::vector<std::string> LogLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string text = ReadFileContents(path);
    std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,(.*)$)");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        std::smatch m;
        if (std::regex_match(line, m, stamped))
            lines.push_back(m[1]);
        else
            lines.push_back("unstamped: " + line);
    }
    return lines;
}

class ClientSettingsTest : public ::testing::Test {
protected:
    ClientSettingsTest()
        : dir_("settings"), cfg_(dir_.File("cfg")), ini_(VString(cfg_.c_str()), VString(""))
    {
        setlocale(LC_CTYPE, "C.UTF-8");
        RunProcess({"mkdir", "-p", cfg_});
    }

    // A small configuration written through the INI back end, its values
    // set in the order of their names, the order an import sets them in.
    void WriteConfiguration(VIniFileStoreFactory& factory)
    {
        VProfileStore store(&factory);
        VProfileKey global(*store.GetRootKey(), "Global", 0);
        global.SetDword("Port", 22);
        global.SetString("Username", "alice");
        VProfileKey session(*store.GetRootKey(), "Sessions/Lab/box", 0);
        const unsigned char colors[] = {1, 0xab};
        session.SetBinary("Colors", colors, sizeof colors);
        session.SetString("Hostname", "box.tarnwick.example");
        VStringArray hosts;
        hosts.Add("one");
        hosts.Add("two & three");
        session.SetMultiString("Hosts", hosts);
        session.SetString("Password V2", "02:00ff");
    }

    bool Export(const std::string& path, bool leaveOut, VReportMessageParams& error, Sink* sink = nullptr)
    {
        ImportExportClientSettings settings(&ini_, VString(cfg_.c_str()), leaveOut, sink, 0);
        return settings.Export(VString(path.c_str()), VImportExportSettings::Selection(), error);
    }

    bool Import(VIniFileStoreFactory& target, const std::string& path, VReportMessageParams& error,
                const char* installFolder = nullptr, Sink* sink = nullptr)
    {
        ImportExportClientSettings settings(&target, target.GetMainFolder(), false, sink, 0);
        return settings.Import(VString(path.c_str()), VImportExportSettings::Selection(), installFolder, false,
                               error);
    }

    TempDir dir_;
    std::string cfg_;
    VIniFileStoreFactory ini_;
};

const char kExported[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Tarnwick version=\"3.0\">\n"
    "\t<key name=\"Global\">\n"
    "\t\t<dword name=\"Port\">22</dword>\n"
    "\t\t<string name=\"Username\">alice</string>\n"
    "\t</key>\n"
    "\t<key name=\"Sessions\">\n"
    "\t\t<key name=\"Lab\">\n"
    "\t\t\t<key name=\"box\">\n"
    "\t\t\t\t<binary name=\"Colors\">01 ab</binary>\n"
    "\t\t\t\t<string name=\"Hostname\">box.tarnwick.example</string>\n"
    "\t\t\t\t<array name=\"Hosts\">\n"
    "\t\t\t\t\t<string>one</string>\n"
    "\t\t\t\t\t<string>two &amp; three</string>\n"
    "\t\t\t\t</array>\n"
    "\t\t\t\t<string name=\"Password V2\">02:00ff</string>\n"
    "\t\t\t</key>\n"
    "\t\t</key>\n"
    "\t</key>\n"
    "</Tarnwick>\n\n";

TEST_F(ClientSettingsTest, ExportWritesTheConfigurationAndKeepsOneBackup)
{
    WriteConfiguration(ini_);
    std::string path = dir_.File("out.xml");
    Sink sink;
    VReportMessageParams error;
    EXPECT_TRUE(Export(path, false, error, &sink));
    EXPECT_EQ(0u, error.GetCode()) << error.GetText();
    EXPECT_EQ(kExported, ReadFileContents(path));
    twtest::ProcessResult lint = RunProcess({"xmllint", "--noout", path});
    EXPECT_EQ(0, lint.exitCode) << lint.errors;
    EXPECT_FALSE(Exists(path + ".bak"));
    std::vector<std::string> expected = {"info,Starting export from " + cfg_ + " to " + path,
                                         "info,Export from " + cfg_ + " to " + path + " complete"};
    EXPECT_EQ(expected, LogLines(path + ".log"));
    std::vector<std::string> sunk = {"200 Starting export from " + cfg_ + " to " + path,
                                     "200 Export from " + cfg_ + " to " + path + " complete"};
    EXPECT_EQ(sunk, sink.lines);

    // Each export keeps only the file it replaced.
    {
        VProfileStore store(&ini_);
        VProfileKey global(*store.GetRootKey(), "Global", 0);
        global.SetDword("Port", 2222);
    }
    EXPECT_TRUE(Export(path, false, error));
    EXPECT_EQ(kExported, ReadFileContents(path + ".bak"));
    std::string second = ReadFileContents(path);
    EXPECT_NE(std::string::npos, second.find(">2222<"));
    {
        VProfileStore store(&ini_);
        VProfileKey global(*store.GetRootKey(), "Global", 0);
        global.SetDword("Port", 3333);
    }
    EXPECT_TRUE(Export(path, false, error));
    EXPECT_EQ(second, ReadFileContents(path + ".bak"));
    EXPECT_NE(std::string::npos, ReadFileContents(path).find(">3333<"));
    EXPECT_EQ(6u, LogLines(path + ".log").size()) << "the log is appended to";
}

TEST_F(ClientSettingsTest, LeavingOutPersonalDataDropsThoseNamesEverywhere)
{
    WriteConfiguration(ini_);
    std::string path = dir_.File("out.xml");
    VReportMessageParams error;
    EXPECT_TRUE(Export(path, true, error));
    std::string written = ReadFileContents(path);
    for (const char* name : {"Username", "alice", "Password V2", "02:00ff"})
        EXPECT_EQ(std::string::npos, written.find(name)) << name;
    EXPECT_NE(std::string::npos, written.find("box.tarnwick.example"));
    EXPECT_NE(std::string::npos, written.find("<dword name=\"Port\">22</dword>"));
}

TEST_F(ClientSettingsTest, AnExportedTreeImportsToAnEqualFolderTree)
{
    WriteConfiguration(ini_);
    std::string path = dir_.File("round.xml");
    VReportMessageParams error;
    ASSERT_TRUE(Export(path, false, error)) << error.GetText();

    std::string copy = dir_.File("copy");
    RunProcess({"mkdir", copy});
    VIniFileStoreFactory target(VString(copy.c_str()), VString(""));
    EXPECT_TRUE(Import(target, path, error)) << error.GetText();
    EXPECT_EQ(0u, error.GetCode());
    twtest::ProcessResult diff = RunProcess({"diff", "-r", cfg_, copy});
    EXPECT_EQ(0, diff.exitCode) << diff.output << diff.errors;
    EXPECT_EQ(kExported, ReadFileContents(path)) << "an import never writes the settings file";
}

// Every value of the key and its sub-keys: "path|name" and the bytes of its text.
std::map<std::string, std::string> Values(VProfileKey& key, const std::string& path = "")
{
    std::map<std::string, std::string> values;
    {
        VProfileKeyIterator it(key, true);
        VString name;
        int kind = 0;
        while (it.Next(name, kind)) {
            std::string text;
            if (kind == kProfileString) {
                VString value;
                key.QueryString(name.GetString(), value);
                text.assign(value.GetString(), size_t(value.GetLength()));
            } else if (kind == kProfileMultiString) {
                VStringArray list;
                key.QueryMultiString(name.GetString(), list);
                for (const VString& item : list)
                    text += std::string(item.GetString(), size_t(item.GetLength())) + "|";
            }
            values[path + "|" + std::string(name.GetString(), size_t(name.GetLength()))] = text;
        }
    }
    VProfileKeyIterator it(key, false);
    VString name;
    while (it.NextName(name)) {
        VProfileKey sub(key, name.GetString(), 0);
        for (const auto& value : Values(sub, path + "/" + name.GetString()))
            values.insert(value);
    }
    return values;
}

// Values and names XML cannot hold as they are (U+FFFE and U+FFFF, control
// characters, bytes that are not UTF-8 in the locale) are written escaped:
// the file stays XML and an import gives each of them back byte for byte.
TEST_F(ClientSettingsTest, EveryValueAndNameRoundTripsByteForByte)
{
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"Noncharacters", "a\xEF\xBF\xBF" "b\xEF\xBF\xBE" "c"},
        {"Name\x01With\x1b" "Controls", "x"},
        {"Latin1", "caf\xe9"},
        {"caf\xe9 named", "plain"},
        {"Tab\tName", "back\\slash \\001 \xe9\x01"},
        {"Surrogate", "\xED\xA0\x80"},
    };
    {
        VProfileStore store(&ini_);
        VProfileKey key(*store.GetRootKey(), "Sessions/Odd", 0);
        for (const auto& value : strings)
            ASSERT_TRUE(key.SetString(value.first.c_str(), VString(value.second.c_str()))) << value.first;
        VStringArray list;
        for (const char* item : {"caf\xe9", "\xEF\xBF\xBF", "\x01", "ok"})
            list.Add(item);
        ASSERT_TRUE(key.SetMultiString("List\x02", list));
    }
    std::map<std::string, std::string> before;
    {
        VProfileStore store(&ini_);
        before = Values(*store.GetRootKey());
    }
    ASSERT_EQ(strings.size() + 1, before.size());

    std::string path = dir_.File("odd.xml");
    VReportMessageParams error;
    ASSERT_TRUE(Export(path, false, error)) << error.GetText();
    EXPECT_EQ(0u, error.GetCode()) << error.GetText();
    twtest::ProcessResult lint = RunProcess({"xmllint", "--noout", path});
    EXPECT_EQ(0, lint.exitCode) << lint.errors << ReadFileContents(path);
    std::string written = ReadFileContents(path);
    EXPECT_NE(std::string::npos, written.find("<string name=\"Latin1\" encoding=\"escaped\">caf\\351</string>"))
        << written;
    EXPECT_NE(std::string::npos,
              written.find("<string name=\"Name\\001With\\033Controls\" name-encoding=\"escaped\">x</string>"))
        << written;

    std::string copy = dir_.File("copy");
    RunProcess({"mkdir", copy});
    VIniFileStoreFactory target(VString(copy.c_str()), VString(""));
    EXPECT_TRUE(Import(target, path, error)) << error.GetText();
    VProfileStore store(&target);
    EXPECT_EQ(before, Values(*store.GetRootKey()));
}

TEST_F(ClientSettingsTest, ImportsAHandMadeFile)
{
    std::string path = dir_.Write("hand.xml",
                                  "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "<Tarnwick version=\"3.0\">\r\n"
                                  "<key name=\"Sessions\">\r\n"
                                  "  <key name=\"Lab/box\">\r\n"
                                  "    <dword name=\"Max\">4294967295</dword>\r\n"
                                  "    <string name=\"Hostname\">a&amp;b &lt;c&gt; &#xe9;</string>\r\n"
                                  "    <binary name=\"Lower\">0a ff</binary>\r\n"
                                  "    <binary name=\"Upper\">0A FF</binary>\r\n"
                                  "  </key>\r\n"
                                  "</key>\r\n"
                                  "</Tarnwick>\r\n");
    VReportMessageParams error;
    EXPECT_TRUE(Import(ini_, path, error)) << error.GetText();
    VProfileStore store(&ini_);
    VProfileKey key(*store.GetRootKey(), "Sessions/Lab/box", 0);
    DWORD max = 0;
    EXPECT_TRUE(key.QueryDword("Max", max));
    EXPECT_EQ(4294967295u, max);
    VString host;
    EXPECT_TRUE(key.QueryString("Hostname", host));
    EXPECT_STREQ("a&b <c> é", host.GetString());
    for (const char* name : {"Lower", "Upper"}) {
        unsigned char bytes[4] = {};
        uint32_t size = sizeof bytes;
        ASSERT_TRUE(key.QueryBinary(name, bytes, size)) << name;
        ASSERT_EQ(2u, size);
        EXPECT_EQ(0x0a, bytes[0]);
        EXPECT_EQ(0xff, bytes[1]);
    }
    EXPECT_TRUE(Exists(cfg_ + "/Sessions/Lab/box.ini"));
}

TEST_F(ClientSettingsTest, KeyNamesThatLeaveTheFolderStopTheImportBeforeAnyWrite)
{
    // The configuration folder sits two below the temporary folder, so
    // "../../escaped" would land in the temporary folder itself.
    std::string deep = dir_.File("a/b");
    RunProcess({"mkdir", "-p", deep});
    VIniFileStoreFactory target(VString(deep.c_str()), VString(""));
    for (const char* fixture : {"top-key-leaves-folder.xml", "nested-key-leaves-folder.xml"}) {
        SCOPED_TRACE(fixture);
        std::string path = dir_.Write("import.xml", twtest::FuzzRegressionInput("settings_import", fixture));
        Sink sink;
        VReportMessageParams error;
        EXPECT_FALSE(Import(target, path, error, nullptr, &sink));
        EXPECT_EQ(kErrorKeyNameRefused, error.GetCode());
        EXPECT_NE(std::string::npos, std::string(error.GetText()).find("'../../escaped'"));
        for (const std::string& place : {dir_.path(), dir_.File("a"), deep, deep + "/Sessions"}) {
            EXPECT_FALSE(Exists(place + "/escaped.ini")) << place;
            EXPECT_FALSE(Exists(place + "/escaped")) << place;
        }
        // Nothing at all: the good section before the bad one is not written either.
        EXPECT_FALSE(Exists(deep + "/Global.ini"));
    }
}

TEST(ProfileKeyNames, OnlyNamesBelowTheParentOpenInEveryBackEnd)
{
    TempDir dir("keynames");
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"Global", true},        {"Sessions/Lab/box", true}, {"My host", true},
        {"", false},             {".", false},               {"..", false},
        {"../x", false},         {"a/../../x", false},       {"a/./b", false},
        {dir.File("abs"), false}, {"a//b", false},           {"a/", false},
        {"a\\b", true},         {"..\\x", false},          {"a\\..", false},
        {"\\abs", false},       {"tab\there", false},
        {"line\nbreak", false},  {"del\x7F", false},
    };
    VIniFileStoreFactory ini(VString(dir.File("ini").c_str()), VString(""));
    VXmlFileStoreFactory xml(VString(dir.File("xml").c_str()), 0);
    RunProcess({"mkdir", "-p", dir.File("ini"), dir.File("xml")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.valid, IsValidKeyPath(c.name.c_str()));
        {
            VProfileStore store(&ini);
            VProfileKey key(*store.GetRootKey(), c.name.c_str(), kProfileKeyCreate);
            EXPECT_EQ(c.valid ? 0u : kErrorKeyNameRefused, key.GetLastError()->GetCode());
            EXPECT_EQ(c.valid, key.SetDword("v", 1));
        }
        {
            VProfileStore store(&xml);
            VProfileKey file(*store.GetRootKey(), "s.xml", 0);
            VProfileKey key(file, c.name.c_str(), 0);
            EXPECT_EQ(c.valid ? 0u : kErrorKeyNameRefused, key.GetLastError()->GetCode());
            EXPECT_EQ(c.valid, key.SetDword("v", 1));
        }
    }
    // Nothing was written beside or above the two folders.
    for (const char* stray : {"/x.ini", "/x", "/abs.ini", "/abs"})
        EXPECT_FALSE(Exists(dir.path() + stray)) << stray;
}

TEST_F(ClientSettingsTest, FailedImportsSayWhyInTheLog)
{
    struct Case {
        const char* name;
        const char* contents;   // null: no file
        uint32_t code;
        std::string text;       // after the settings file's path
    } cases[] = {
        {"missing.xml", nullptr, 0xE1040058u, ""},
        {"lower.xml", "<tarnwick version=\"3.0\"/>", 0xE1040054u,
         "\": Incorrect Root Element \"tarnwick\", expected \"Tarnwick\""},
        {"cut.xml", "<Tarnwick><key name=\"a\">", 0xE1040054u, "\": unexpected end of data"},
        // A value that cannot be read stops the copy, and the error names it.
        {"bad.xml", "<Tarnwick><key name=\"S\"><key name=\"box\"><binary name=\"b\">0g</binary></key></key></Tarnwick>",
         kErrorValueNotCopied, "The value \"b\" of the key \"S/box\" could not be copied."},
    };
    for (const Case& c : cases) {
        std::string path = dir_.File(c.name);
        if (c.contents)
            dir_.Write(c.name, c.contents);
        Sink sink;
        VReportMessageParams error;
        EXPECT_FALSE(Import(ini_, path, error, nullptr, &sink)) << c.name;
        EXPECT_EQ(c.code, error.GetCode()) << c.name;
        std::string reason = error.GetOneLineTextTrimmed();
        std::string expected;
        if (c.code == 0xE1040058u)
            expected = "Invalid filename specified for import: " + path;
        else if (c.code == 0xE1040054u)
            expected = "Error parsing XML file \"" + path + c.text;
        else
            expected = c.text;
        EXPECT_EQ(expected, reason) << c.name;
        std::vector<std::string> log = {"info,Starting import from " + path + " to " + cfg_, "err," + expected,
                                        "info,Import from " + path + " to " + cfg_ + " complete"};
        EXPECT_EQ(log, LogLines(path + ".log")) << c.name;
        ASSERT_EQ(3u, sink.lines.size());
        EXPECT_EQ("202 " + expected, sink.lines[1]);
    }
}

TEST_F(ClientSettingsTest, ExportRefusesAPathItCannotWrite)
{
    WriteConfiguration(ini_);
    dir_.Write("plain", "x");
    std::string path = dir_.File("plain/out.xml");
    VReportMessageParams error;
    EXPECT_FALSE(Export(path, false, error));
    EXPECT_EQ("Invalid path specified for export: " + path, std::string(error.GetOneLineTextTrimmed()));
    EXPECT_EQ("x", ReadFileContents(dir_.File("plain")));
}

TEST_F(ClientSettingsTest, ARequestedInstallFolderNeedsOneInTheFile)
{
    WriteConfiguration(ini_);
    std::string path = dir_.File("out.xml");
    VReportMessageParams error;
    ASSERT_TRUE(Export(path, false, error));
    std::string copy = dir_.File("copy");
    RunProcess({"mkdir", copy});
    VIniFileStoreFactory target(VString(copy.c_str()), VString(""));
    EXPECT_FALSE(Import(target, path, error, "/opt/other"));
    EXPECT_EQ(0xE1040062u, error.GetCode());
    EXPECT_EQ("", RunProcess({"ls", "-A", copy}).output) << "nothing imported";
    EXPECT_TRUE(Import(target, path, error, ""));   // an empty request is none
}

}  // namespace
