/*
 * Exports a folder of INI settings to an XML file, imports it into an empty folder and compares
 * the resulting files. The fixture builds the source tree once per test and funnels every transfer
 * through one helper, which returns the exit code and hands over a sink that records reports and
 * passphrase prompts. Further tests cover personal data, refused input, passphrase checks and the
 * choice of sections. The passphrase belongs to a process-wide holder, so it is reset before and
 * after each test of the fixture.
 */
#include "config/model/settings_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"
#include "config/profile_key.h"
#include "config/settings_import_export.h"
#include "foundation/reports/report_message.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// The value lines of an INI file, in any order.
std::vector<std::string> SortedLines(const std::string& text)
{
    // Sorting lets two files match when they hold the same values in another order; duplicates are
    // kept and still count. Text after the last newline is dropped: "b\na\nc" gives a and b.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Stands in for the user interface and remembers what it was told. It keeps adding up over several
// runs, so a test that needs fresh numbers assigns a new sink first.
class RecordingSink : public IImportExportSink {
public:
    void ReportMessage(int32_t topic, IReportMessageParams& message) override
    {
        topics.push_back(topic);
        codes.push_back(message.GetCode());
    }
    // Answers every prompt with the preset passphrase. Whether that passphrase opens the sample is
    // only noted in opened; the holder receives it and the prompt counts as answered either way.
    bool PromptImportPassphrase(const VEncryptedString& sample, ConfigPassphraseHolder& holder) override
    {
        ++prompts;
        VString plain;
        opened = sample.DecryptTo(plain, answer);
        holder.SetPassphrase(answer);
        return true;
    }
    int Count(int32_t topic) const
    {
        int n = 0;
        for (int32_t t : topics)
            n += t == topic;
        return n;
    }
    // Tells whether some report carried this code, whatever its topic.
    bool Has(uint32_t code) const
    {
        for (uint32_t c : codes)
            if (c == code)
                return true;
        return false;
    }

    std::vector<int32_t> topics;
    std::vector<uint32_t> codes;
    int prompts = 0;
    // Not owned: the text must outlive the runs that may prompt, which string literals do.
    const wchar_t* answer = L"";
    // Result of the last prompt only.
    bool opened = false;
};

class SettingsRun : public ::testing::Test {
protected:
    // Prepares a source tree in cfg, an empty target and a folder for the transfer files. It mixes
    // personal values, such as the user name and a stored password, with neutral ones such as the
    // locale, so a test can tell which of them were dropped.
    SettingsRun() : dir_("settings-run")
    {
        for (const char* folder : {"cfg", "cfg/Sessions", "cfg/Sessions/Lab", "cfg/Firewalls", "empty", "out"})
            twtest::RunProcess({"mkdir", "-p", dir_.File(folder)});
        dir_.Write("cfg/Global.ini", "D:\"Port\"=00000016\nS:\"Username\"=alice\nS:\"Locale\"=fr_CA\n");
        dir_.Write("cfg/Sessions/Lab/one.ini", "S:\"Hostname\"=one.example\nD:\"Is Session\"=00000001\n");
        dir_.Write("cfg/Sessions/Lab/two.ini", "S:\"Hostname\"=two.example\nS:\"Password V2\"=02:00ff\n");
        dir_.Write("cfg/Firewalls/socks.ini", "S:\"Firewall Type\"=SOCKSv4\nS:\"Firewall Host\"=10.0.0.1\n");
    }
    void SetUp() override
    {
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"current");
    }
    void TearDown() override { ConfigPassphraseHolder::Instance().Reset(); }

    VString Folder(const char* name) { return VString(dir_.File(name).c_str()); }
    VString File(const char* name) { return VString(dir_.File(name).c_str()); }
    std::string Read(const char* name) { return twtest::ReadFileContents(dir_.File(name)); }
    // Returns the exit code, 0 for success and 255 for failure. With personal set to true,
    // personal data is left out. Without a filter argument a default-built filter is passed.
    int Run(const char* file, int direction, const char* folder, bool personal = false,
            const SettingsFilter& filter = SettingsFilter())
    {
        return ExecuteSettingsImportExport(File(file), direction, filter, Folder(folder), personal, &sink);
    }

    twtest::TempDir dir_;
    RecordingSink sink;
};

TEST_F(SettingsRun, ExportThenImportIntoAnEmptyFolderGivesTheSameFiles)
{
    ASSERT_EQ(0, Run("out/all.xml", kSettingsExport, "cfg"));
    EXPECT_GT(sink.Count(kSettingsLevelInfo), 0);
    // The same export again, now over an existing file: only this second run has something to keep
    // as the backup.
    EXPECT_EQ(0, Run("out/all.xml", kSettingsExport, "cfg"));
    EXPECT_FALSE(Read("out/all.xml.bak").empty()) << "the second export keeps the first as the backup";
    EXPECT_FALSE(Read("out/all.xml.log").empty());

    ASSERT_EQ(0, Run("out/all.xml", 7, "empty")) << "any direction but export imports";
    // The values are compared as sets of lines, because the order within a file is not part of the
    // promise.
    for (const char* file : {"Global.ini", "Sessions/Lab/one.ini", "Sessions/Lab/two.ini", "Firewalls/socks.ini"})
        EXPECT_EQ(SortedLines(Read((std::string("cfg/") + file).c_str())),
                  SortedLines(Read((std::string("empty/") + file).c_str())))
            << file;
    EXPECT_EQ(0, sink.prompts) << "no check value in the file";
}

TEST_F(SettingsRun, PersonalDataIsLeftOutOnRequest)
{
    // The flag is called personal, but true removes such data. Both the value names and their
    // contents must be gone from the XML.
    ASSERT_EQ(0, Run("out/public.xml", kSettingsExport, "cfg", true));
    std::string xml = Read("out/public.xml");
    for (const char* personal : {"Username", "alice", "Password V2", "02:00ff"})
        EXPECT_EQ(std::string::npos, xml.find(personal)) << personal;
    // Guards against an export that passes the checks above merely by being empty.
    EXPECT_NE(std::string::npos, xml.find("one.example"));

    ASSERT_EQ(0, Run("out/public.xml", kSettingsImport, "empty", true));
    std::string global = Read("empty/Global.ini");
    EXPECT_EQ(std::string::npos, global.find("Username")) << global;
    // The locale arrives while the user name does not, so Global was imported and only the
    // personal value is absent.
    EXPECT_NE(std::string::npos, global.find("fr_CA")) << global;
}

TEST_F(SettingsRun, FailuresAnswer255)
{
    dir_.Write("out/not.xml", "Port=22\n");
    // This file is well-formed XML with the expected root; it is refused for the key name that
    // climbs out of the folder with "..".
    dir_.Write("out/escape.xml",
               "<?xml version=\"1.0\"?>\n<Tarnwick version=\"3.0\">\n"
               "<key name=\"Sessions\"><key name=\"../../../outside\"><dword name=\"Port\">1</dword></key></key>\n"
               "</Tarnwick>\n");
    struct {
        const char* file;
        // 0 means that no particular code is expected, only some report at error level.
        uint32_t code;
    } cases[] = {{"out/missing.xml", 0}, {"out/not.xml", 0}, {"out/escape.xml", kErrorKeyNameRefused}};
    for (const auto& c : cases) {
        // Without a new sink the errors of an earlier case would satisfy the count for this one.
        sink = RecordingSink();
        EXPECT_EQ(255, Run(c.file, kSettingsImport, "empty")) << c.file;
        EXPECT_GT(sink.Count(kSettingsLevelError), 0) << c.file << ": the failure is reported";
        if (c.code) {
            EXPECT_TRUE(sink.Has(c.code)) << c.file;
        }
    }
    EXPECT_TRUE(Read("outside.ini").empty());
    EXPECT_TRUE(Read("empty/Global.ini").empty()) << "nothing is imported from a refused file";
}

// The check value is a passphrase encrypted with itself, so a passphrase fits when it opens the
// value. The current one and the empty one are accepted without a question; "theirs" leads to
// exactly one prompt.
TEST_F(SettingsRun, OnlyAForeignCheckValueAsksForThePassphrase)
{
    struct {
        const char* name;
        const wchar_t* passphrase;   // the file's, encrypted with itself
        int prompts;
    } cases[] = {{"current", L"current", 0}, {"empty", L"", 0}, {"foreign", L"theirs", 1}};
    for (const auto& c : cases) {
        // A round that prompts replaces the holder's passphrase, so each round starts again from
        // the known one.
        SetConfigPassphrase(L"current");
        VEncryptedString check;
        ASSERT_TRUE(check.EncryptWide(c.passphrase, c.passphrase));
        std::string xml = std::string("<?xml version=\"1.0\"?>\n<Tarnwick version=\"3.0\">\n<key name=\"Global\">") +
                          "<string name=\"Config Passphrase\">" + check.GetString() + "</string></key>\n</Tarnwick>\n";
        std::string file = std::string("out/") + c.name + ".xml";
        dir_.Write(file, xml);
        sink = RecordingSink();
        // Has to follow the assignment above, which would set the answer back to empty.
        sink.answer = L"theirs";
        EXPECT_EQ(0, Run(file.c_str(), kSettingsImport, "empty")) << c.name;
        EXPECT_EQ(c.prompts, sink.prompts) << c.name;
        if (c.prompts) {
            EXPECT_TRUE(sink.opened);
            EXPECT_TRUE(GetConfigPassphrase() == VUnicodeString(L"theirs")) << "the holder's passphrase is taken";
        }
    }
}

TEST(SettingsFilter, IncludeExcludeAndDialogFlags)
{
    // Names are separated by semicolons, blanks around them are ignored and case does not matter.
    // The trailing semicolon adds no section.
    SettingsFilter named = BuildSettingsFilter(kSettingsExport, " Global ; sessions,", "");
    EXPECT_TRUE(named.Accepts("Global"));
    EXPECT_TRUE(named.Accepts("Sessions"));
    EXPECT_FALSE(named.Accepts("Firewalls"));
    // An empty include list lets everything through except the excluded names.
    SettingsFilter excluded = BuildSettingsFilter(kSettingsImport, "", "Sessions");
    EXPECT_TRUE(excluded.Accepts("Global"));
    EXPECT_FALSE(excluded.Accepts("sessions"));
    // The global flag stands for every section but Sessions, hence Firewalls passes. Both flags
    // together accept any name at all.
    EXPECT_TRUE(SettingsFilterFromFlags(kSettingsGlobalOptions).Accepts("Firewalls"));
    EXPECT_FALSE(SettingsFilterFromFlags(kSettingsGlobalOptions).Accepts("Sessions"));
    EXPECT_FALSE(SettingsFilterFromFlags(kSettingsSessions).Accepts("Global"));
    EXPECT_TRUE(SettingsFilterFromFlags(kSettingsGlobalOptions | kSettingsSessions).Accepts("Anything"));
}

TEST_F(SettingsRun, TheFilterChoosesTheSections)
{
    ASSERT_EQ(0, Run("out/all.xml", kSettingsExport, "cfg"));
    // The export before it was complete, so the absence of the sessions comes from the filter on
    // import.
    ASSERT_EQ(0, Run("out/all.xml", kSettingsImport, "empty", false, BuildSettingsFilter(0, "", "Sessions")));
    EXPECT_FALSE(Read("empty/Global.ini").empty());
    EXPECT_FALSE(Read("empty/Firewalls/socks.ini").empty());
    EXPECT_TRUE(Read("empty/Sessions/Lab/one.ini").empty());
}

}  // namespace
