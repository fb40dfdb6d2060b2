/*
 * Runs the XML-file profile store against real files in a temporary folder. A test either writes a
 * file by hand or lets the store create one, works on it through VProfileKey objects, then
 * compares the values read back, the error text or the exact bytes on disk. The fixture's Store()
 * connects a VProfileStore to a factory rooted at that folder, and a path opened from the store's
 * root key names first the file and then the elements in it. Changes are looked for on disk only
 * after the keys that made them are gone, which is why so many keys sit in their own braces.
 */
#include "config/xml_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

using twtest::ReadFileContents;
using twtest::RunProcess;
using twtest::TempDir;

namespace {

const char kPython[] = "/usr/bin/python3";
// Expected at the start of files the store creates itself. A file read without a declaration is
// written back without one, so tests that change such a file leave this out.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

bool Exists(const std::string& path)
{
    // F_OK asks for existence alone, so this is true for a folder as well as for a file.
    return access(path.c_str(), F_OK) == 0;
}

class XmlStoreTest : public ::testing::Test {
protected:
    // setlocale with a null name only asks for the current locale. Its result may be overwritten
    // by the next setlocale call, so it is copied into a string before the body changes the
    // locale.
    XmlStoreTest() : dir_("xml-store"), saved_(setlocale(LC_CTYPE, nullptr))
    {
        setlocale(LC_CTYPE, "C.UTF-8");   // what the programs run with
    }
    ~XmlStoreTest() override { setlocale(LC_CTYPE, saved_.c_str()); }

    // The fixture owns the factory and the store gets a plain pointer to it, so each call destroys
    // the factory that the previous store was built on. A rootFlags of 1 gives keys that report
    // themselves as not writable; flags go to the factory and change what is written, as
    // kXmlLeaveOutPersonalData does.
    std::unique_ptr<VProfileStore> Store(uint8_t flags = 0, int rootFlags = 0)
    {
        factory_ = std::make_unique<VXmlFileStoreFactory>(VString(dir_.path().c_str()), flags);
        return std::make_unique<VProfileStore>(rootFlags, factory_.get());
    }
    std::string File(const std::string& name = "s.xml") const { return dir_.File(name); }

    // Members are destroyed in reverse order, so the factory goes before the folder it points
    // into.
    TempDir dir_;
    std::string saved_;
    std::unique_ptr<VXmlFileStoreFactory> factory_;
};

std::string Text(VProfileKey& key, const char* name)
{
    VString value("<none>");
    key.QueryString(name, value);
    return value.GetString();
}

// Gives "" when the last error code is 0, so comparing with "" is a check for success and also
// shows the error text when it fails.
std::string LastError(VProfileKey& key)
{
    return key.GetLastError()->GetCode() ? key.GetLastError()->GetTextNoNewline() : "";
}

TEST_F(XmlStoreTest, ANewFileIsWrittenOnlyWhenAValueWasSet)
{
    auto store = Store();
    {
        // Neither the file nor the elements exist yet. Opening them is no error, and reading a
        // missing value must not bring the file into being.
        VProfileKey key(*store->GetRootKey(), "s.xml/Global/Sub", 0);
        EXPECT_EQ(0u, key.GetLastError()->GetCode());
        EXPECT_EQ("<none>", Text(key, "x"));
    }
    EXPECT_FALSE(Exists(File()));

    {
        VProfileKey key(*store->GetRootKey(), "s.xml", 0);
        key.SetDword("Port", 22);
    }
    // The store is still alive here: closing the last key is enough to get the file written. The
    // expected text fixes the layout too, with one tab per level and an empty line at the end.
    EXPECT_EQ(std::string(kDeclaration) + "<Tarnwick version=\"3.0\">\n\t<dword name=\"Port\">22</dword>\n</Tarnwick>\n\n",
              ReadFileContents(File()));
    struct stat st;
    ASSERT_EQ(0, stat(File().c_str(), &st));
    // The mask drops the file type bits. A new file is open to its owner alone.
    EXPECT_EQ(0600, (int)(st.st_mode & 0777));
}

TEST_F(XmlStoreTest, EveryKindIsWrittenInItsOwnForm)
{
    auto store = Store();
    {
        VProfileKey key(*store->GetRootKey(), "s.xml/Sessions", 0);
        // Opened from a key inside a file, "/" is an ordinary character, so this makes one element
        // named "Work/host". The same path opened from the root key would be split at each slash.
        VProfileKey session(key, "Work/host", 0);   // one name inside a file
        // The largest 32-bit number, 2^32 - 1. Printed as a signed value it would come out as -1.
        session.SetDword("Max", 4294967295u);
        session.SetString("Text", "a<b & \"c\" 'd' é");
        const unsigned char bytes[] = {0x00, 0x0a, 0xff};
        session.SetBinary("Bytes", bytes, sizeof bytes);
        // The length decides, not the pointer: zero bytes give an empty element, which still
        // exists as a value.
        session.SetBinary("None", bytes, 0);
        VStringArray list;
        list.Add("one");
        list.Add("");
        session.SetMultiString("List", list);
        session.SetString("Empty", "");
    }
    // Values appear in the order they were set. Both kinds of quotes are written as entities even
    // in element text, while é stays as plain UTF-8, and an empty list entry keeps its place as an
    // empty string element.
    EXPECT_EQ(std::string(kDeclaration) +
                  "<Tarnwick version=\"3.0\">\n"
                  "\t<key name=\"Sessions\">\n"
                  "\t\t<key name=\"Work/host\">\n"
                  "\t\t\t<dword name=\"Max\">4294967295</dword>\n"
                  "\t\t\t<string name=\"Text\">a&lt;b &amp; &quot;c&quot; &apos;d&apos; é</string>\n"
                  "\t\t\t<binary name=\"Bytes\">00 0a ff</binary>\n"
                  "\t\t\t<binary name=\"None\"/>\n"
                  "\t\t\t<array name=\"List\">\n"
                  "\t\t\t\t<string>one</string>\n"
                  "\t\t\t\t<string/>\n"
                  "\t\t\t</array>\n"
                  "\t\t\t<string name=\"Empty\"/>\n"
                  "\t\t</key>\n"
                  "\t</key>\n"
                  "</Tarnwick>\n\n",
              ReadFileContents(File()));
    // A second opinion from an independent parser that the output is well-formed; --noout keeps it
    // from printing the document.
    twtest::ProcessResult lint = RunProcess({"xmllint", "--noout", File()});
    EXPECT_EQ(0, lint.exitCode) << lint.errors;
}

// A file made by hand: byte-order mark, CR LF, entities, either case of hex,
// a key name holding "/".
TEST_F(XmlStoreTest, ReadsAHandMadeFile)
{
    dir_.Write("s.xml",
               "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "<!-- made by hand -->\r\n"
               "<Tarnwick version=\"3.0\">\r\n"
               "  <key name=\"Sessions\">\r\n"
               "    <key name=\"Lab/r&#233;seau\">\r\n"
               "      <dword name=\"Max\">4294967295</dword>\r\n"
               "      <string name=\"Host &amp; port\">h&lt;1&gt; &#x41;</string>\r\n"
               "      <binary name=\"Key\">0a0B\r\n Ff 10</binary>\r\n"
               "      <array name=\"Hosts\"><string>a</string><other>x</other><string>b&amp;c</string></array>\r\n"
               "    </key>\r\n"
               "  </key>\r\n"
               "</Tarnwick>\r\n");
    // Values to expect from the file above: &#233; becomes the same UTF-8 é as in the literals
    // below, &#x41; becomes "A", the hex text gives the four bytes 0a 0b ff 10 despite the line
    // break and uneven spacing, and the "other" element inside the array is passed over, leaving
    // two hosts.
    auto store = Store(0, 1);
    VProfileKey sessions(*store->GetRootKey(), "s.xml\\Sessions", 0);
    ASSERT_EQ("", LastError(sessions));
    EXPECT_TRUE(sessions.SubKeyExists("Lab/réseau"));
    VProfileKey key(sessions, "Lab/réseau", 0);
    DWORD max = 0;
    EXPECT_TRUE(key.QueryDword("Max", max));
    EXPECT_EQ(4294967295u, max);
    EXPECT_EQ("h<1> A", Text(key, "Host & port"));
    unsigned char bytes[8];
    // Goes in as the room in the buffer, 8, and comes back as the length of the value, 4.
    uint32_t size = sizeof bytes;
    ASSERT_TRUE(key.QueryBinary("Key", bytes, size));
    ASSERT_EQ(4u, size);
    EXPECT_EQ(0x0a, bytes[0]);
    EXPECT_EQ(0x0b, bytes[1]);
    EXPECT_EQ(0xff, bytes[2]);
    EXPECT_EQ(0x10, bytes[3]);
    VStringArray hosts;
    ASSERT_TRUE(key.QueryMultiString("Hosts", hosts));
    ASSERT_EQ(2u, hosts.GetCount());
    EXPECT_STREQ("a", hosts[0].GetString());
    EXPECT_STREQ("b&c", hosts[1].GetString());
}

TEST_F(XmlStoreTest, FilesThatCannotBeReadLeaveAKeyWithoutElement)
{
    // The name of the outermost element must match exactly, including case. It is not searched for
    // deeper down, so a Tarnwick element inside Other does not help. The last two cases pass on
    // the parser's own message.
    struct Case {
        const char* contents;
        const char* cause;
    } cases[] = {
        {"", "Incorrect Root Element \"\", expected \"Tarnwick\""},
        {"<tarnwick version=\"3.0\"/>", "Incorrect Root Element \"tarnwick\", expected \"Tarnwick\""},
        {"<?xml version=\"1.0\"?><Other><Tarnwick/></Other>",
         "Incorrect Root Element \"Other\", expected \"Tarnwick\""},
        {"junk", "expected <"},
        {"<Tarnwick><key name=\"a\">", "unexpected end of data"},
    };
    for (const Case& c : cases) {
        dir_.Write("s.xml", c.contents);
        auto store = Store();
        {
            // The key object is still made, but it has no element behind it. Sets and queries
            // return false, a key opened below it carries the same error code, and an iterator
            // over it ends at once.
            VProfileKey key(*store->GetRootKey(), "s.xml/Global", 0);
            EXPECT_EQ(0xE1040054u, key.GetLastError()->GetCode()) << c.contents;
            EXPECT_EQ("Error parsing XML file \"" + File() + "\": " + c.cause, LastError(key)) << c.contents;
            EXPECT_FALSE(key.SetDword("x", 1));
            VString text;
            EXPECT_FALSE(key.QueryString("x", text));
            VProfileKey below(key, "Sub", 0);
            EXPECT_EQ(0xE1040054u, below.GetLastError()->GetCode());
            VProfileKeyIterator values(key, true);
            VString name;
            EXPECT_FALSE(values.NextName(name));
        }
        // The failed SetDword above must not lead to a write when the key closes, or a damaged
        // file would be replaced by an almost empty one and its contents lost.
        EXPECT_EQ(c.contents, ReadFileContents(File())) << "never written back";
    }

    // A folder in the file's place is a failure with the system's text.
    RunProcess({"mkdir", File("dir.xml")});
    auto store = Store();
    VProfileKey key(*store->GetRootKey(), "dir.xml", 0);
    EXPECT_EQ("Error parsing XML file \"" + File("dir.xml") + "\": Is a directory", LastError(key));
}

// The parser recurses once per level: deeper files are refused before it
// runs, and what does not nest (comments, character data, empty elements,
// quoted values) is not counted.
TEST_F(XmlStoreTest, DeeplyNestedFilesAreRefusedBeforeParsing)
{
    auto repeat = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += piece;
        return out;
    };
    // The root element counts as a level. With this many keys inside it the depth is exactly
    // kXmlMaxNesting, which is accepted; one more key is refused.
    const int most = kXmlMaxNesting - 1;   // below the root element
    // An empty element counts at the depth where it stands but leaves nothing open: one below the
    // deepest allowed key is refused, while 5000 side by side are fine. A quote inside an element
    // name must not start a quoted value, or the following tag would be swallowed and the count
    // come out too low. Quoted values, in turn, may hold > or /> without ending the tag. The cases
    // with 300 repeats tell something only while kXmlMaxNesting is below 300.
    struct Case {
        const char* name;
        std::string contents;
        bool refused;
    } cases[] = {
        {"at the limit", "<Tarnwick>" + repeat("<key name=\"k\">", most) + repeat("</key>", most) + "</Tarnwick>", false},
        {"one past it", "<Tarnwick>" + repeat("<key name=\"k\">", most + 1) + repeat("</key>", most + 1) + "</Tarnwick>",
         true},
        {"an empty element one past it",
         "<Tarnwick>" + repeat("<key name=\"k\">", most) + "<c/>" + repeat("</key>", most) + "</Tarnwick>", true},
        {"far past it, unclosed", "<Tarnwick>" + repeat("<key name=\"k\">", 200000), true},
        {"a quote inside element names", "<Tarnwick>" + repeat("<k\"x>", 300), true},
        {"values holding > and />", "<Tarnwick>" + repeat("<key name='a/>b' n=\"<c>\">", 300), true},
        {"empty elements", "<Tarnwick>" + repeat("<string name=\"s\"/>", 5000) + "</Tarnwick>", false},
        {"inside a comment", "<Tarnwick><!--" + repeat("<key>", 300) + "--></Tarnwick>", false},
        {"inside character data", "<Tarnwick><string name=\"s\"><![CDATA[" + repeat("<key>", 300) +
         "]]></string></Tarnwick>", false},
        {"inside a document type", "<!DOCTYPE t [" + repeat("<key>", 300) + "]><Tarnwick/>", false},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since some of the contents are far too long to
        // print.
        SCOPED_TRACE(c.name);
        dir_.Write("s.xml", c.contents);
        auto store = Store();
        VProfileKey key(*store->GetRootKey(), "s.xml", 0);
        // The unclosed file has to give this message and not one about unexpected end of data,
        // which shows that the depth is checked before the parser sees the text.
        if (c.refused) {
            EXPECT_EQ("Error parsing XML file \"" + File() + "\": Elements are nested more than " +
                          std::to_string(kXmlMaxNesting) + " levels deep.",
                      LastError(key));
        } else {
            EXPECT_EQ("", LastError(key));
        }
    }
}

TEST_F(XmlStoreTest, NumbersAndBytesAreReadStrictly)
{
    // Limits worth keeping: 4294967296 is 2^32 and would wrap to 0 in 32 bits, the twenty nines do
    // not fit in 64 bits either, and "-1" is something strtoul would accept and wrap. Hex digits
    // count in pairs, so "0a b" fails on the lone b, and white space is the only separator
    // allowed.
    struct Case {
        const char* element;
        const char* text;
        bool ok;
        std::vector<unsigned> expected;   // the number, or the bytes
    } cases[] = {
        {"dword", "4294967295", true, {4294967295u}},
        {"dword", "0", true, {0}},
        {"dword", "17 \n", true, {17}},
        {"dword", "4294967296", false, {}},
        {"dword", "99999999999999999999", false, {}},
        {"dword", "-1", false, {}},
        {"dword", "abc", false, {}},
        {"dword", "12a", false, {}},
        {"dword", "", false, {}},
        {"binary", "0a0B", true, {0x0a, 0x0b}},
        {"binary", "00 ff\n\tAb", true, {0x00, 0xff, 0xab}},
        {"binary", "", true, {}},
        {"binary", "a", false, {}},
        {"binary", "0a b", false, {}},
        {"binary", "0g", false, {}},
        {"binary", "0a-0b", false, {}},
    };
    for (const Case& c : cases) {
        std::string element = c.element;
        dir_.Write("s.xml", "<Tarnwick><" + element + " name=\"v\">" + c.text + "</" + element + "></Tarnwick>");
        auto store = Store(0, 1);
        VProfileKey key(*store->GetRootKey(), "s.xml", 0);
        if (element == "dword") {
            // No good case expects 7, so finding it afterwards shows that a failed query did not
            // touch the variable.
            DWORD value = 7;
            EXPECT_EQ(c.ok, key.QueryDword("v", value)) << c.text;
            EXPECT_EQ(c.ok ? c.expected[0] : 7u, value) << c.text;
            continue;
        }
        uint32_t size = 99;
        // Without a buffer the call only reports the length needed. An unreadable value must leave
        // the 99 in place, while an empty one succeeds with 0.
        EXPECT_EQ(c.ok, key.QueryBinary("v", nullptr, size)) << c.text;
        if (!c.ok) {
            EXPECT_EQ(99u, size) << c.text;
            continue;
        }
        ASSERT_EQ(c.expected.size(), size) << c.text;
        // The extra byte keeps the vector from being empty when the value has no bytes, so data()
        // does not have to stand for an empty range.
        std::vector<unsigned char> bytes(size + 1, 0xEE);
        EXPECT_TRUE(key.QueryBinary("v", bytes.data(), size));
        for (unsigned i = 0; i < size; i++)
            EXPECT_EQ(c.expected[i], bytes[i]) << c.text;
        if (size) {
            // One byte short: nothing copied, size kept.
            uint32_t shorter = size - 1;
            // For "00 ff\n\tAb" the size is 3 and the offered room 2: the query fails, the 2
            // stays, and the first byte is still the 0xEE filler, so not even a part was copied. A
            // one-byte value would leave a room of 0 and is not tried.
            std::vector<unsigned char> small(size, 0xEE);
            if (shorter) {
                EXPECT_FALSE(key.QueryBinary("v", small.data(), shorter)) << c.text;
                EXPECT_EQ(size - 1, shorter);
                EXPECT_EQ(0xEE, small[0]);
            }
        }
    }
}

// The parser keeps a parsed text in a data node, which the printer prefers
// to the element's value: a set must replace it.
TEST_F(XmlStoreTest, ChangingAParsedValueReplacesItInTheFile)
{
    dir_.Write("s.xml",
               "<Tarnwick version=\"3.0\"><key name=\"G\"><dword name=\"Port\">22</dword>"
               "<string name=\"Host\">old</string><binary name=\"B\">01</binary></key></Tarnwick>");
    auto store = Store();
    {
        VProfileKey key(*store->GetRootKey(), "s.xml/G", 0);
        key.SetDword("Port", 2222);
        key.SetString("Host", "new");
        const unsigned char b = 2;
        key.SetBinary("B", &b, 1);
        DWORD port = 0;
        EXPECT_TRUE(key.QueryDword("Port", port));
        EXPECT_EQ(2222u, port);
        EXPECT_EQ("new", Text(key, "Host"));
    }
    // The whole document is laid out afresh with tabs, but no declaration is added, as the file
    // had none. Any of the old texts still showing here would mean that the parsed text node had
    // outlived the set.
    EXPECT_EQ("<Tarnwick version=\"3.0\">\n\t<key name=\"G\">\n\t\t<dword name=\"Port\">2222</dword>\n"
              "\t\t<string name=\"Host\">new</string>\n\t\t<binary name=\"B\">02</binary>\n\t</key>\n"
              "</Tarnwick>\n\n",
              ReadFileContents(File()));
}

// Terminal settings hold ESC and other control characters that XML cannot
// carry: they come back unchanged and the file stays XML.
TEST_F(XmlStoreTest, ControlCharactersSurviveTheRoundTrip)
{
    // The length is given because the text holds a NUL at index 14, where a C string would end and
    // lose the final "!". It is 16 bytes in all.
    const std::string answerback("\x1b[0m\a\\e\x01\r\n\tend\0!", 16);
    // Tab, newline and backslash are all fine in XML, so this text is written as it is. Without
    // the encoding mark a reader must take "\x41" as four characters, not as an "A".
    const std::string plain("C:\\path\\x41\tand\nlines");   // no escapes needed
    {
        auto store = Store();
        VProfileKey key(*store->GetRootKey(), "s.xml/T", 0);
        VString value;
        value.Append(answerback.data(), int(answerback.size()));
        key.SetString("Answerback", value);
        key.SetString("Plain", plain.c_str());
        // The first set needs escapes and the second does not. The encoding mark has to go with
        // the old text, or the new one would be read as escaped.
        key.SetString("Replaced", "\x1b");
        key.SetString("Replaced", "none now");
        VStringArray list;
        list.Add("\x1b[1m");
        list.Add("ok");
        key.SetMultiString("List", list);
    }
    std::string file = ReadFileContents(File());
    // In an escaped text a control character becomes a backslash and three octal digits, so ESC is
    // \033, and a backslash is doubled. Tab and newline stay as they are, but CR is written as
    // \015, since an XML parser turns a bare CR LF into LF on reading.
    EXPECT_NE(std::string::npos,
              file.find("<string name=\"Answerback\" encoding=\"escaped\">"
                        "\\033[0m\\007\\\\e\\001\\015\n\tend\\000!</string>"))
        << file;
    EXPECT_NE(std::string::npos, file.find("<string name=\"Plain\">" + plain + "</string>")) << file;
    EXPECT_NE(std::string::npos, file.find("<string name=\"Replaced\">none now</string>")) << file;
    // The mark sits on the single list entry that needs it, so a list can mix escaped and plain
    // entries.
    EXPECT_NE(std::string::npos, file.find("<string encoding=\"escaped\">\\033[1m</string>")) << file;
    twtest::ProcessResult lint = RunProcess({"xmllint", "--noout", File()});
    EXPECT_EQ(0, lint.exitCode) << lint.errors;

    // A new store, so that the values come from the file and not from the document the first one
    // held in memory.
    auto store = Store();
    VProfileKey key(*store->GetRootKey(), "s.xml/T", 0);
    VString value;
    ASSERT_TRUE(key.QueryString("Answerback", value));
    EXPECT_EQ(answerback, std::string(value.GetString(), size_t(value.GetLength())));
    EXPECT_EQ(plain, Text(key, "Plain"));
    VStringArray list;
    ASSERT_TRUE(key.QueryMultiString("List", list));
    ASSERT_EQ(2u, list.GetCount());
    EXPECT_EQ("\x1b[1m", std::string(list[0].GetString()));
    EXPECT_EQ("ok", std::string(list[1].GetString()));
}

// A number and a string of the same name are two separate values, each found by the query for its
// kind.
TEST_F(XmlStoreTest, KindsShareNamesAndListsMoveToTheEnd)
{
    auto store = Store();
    {
        VProfileKey key(*store->GetRootKey(), "s.xml", 0);
        VStringArray list;
        list.Add("x");
        key.SetMultiString("L", list);
        key.SetDword("N", 5);
        key.SetString("N", "five");
        list.Add("y");
        // Setting a list again drops the old element and appends a new one. L was first in the
        // file and is now behind both values named N.
        key.SetMultiString("L", list);
        DWORD number = 0;
        EXPECT_TRUE(key.QueryDword("N", number));
        EXPECT_EQ(5u, number);
        EXPECT_EQ("five", Text(key, "N"));

        std::vector<std::pair<std::string, int>> seen;
        VProfileKeyIterator values(key, true);
        VString name;
        int kind = -1;
        while (values.Next(name, kind))
            seen.emplace_back(name.GetString(), kind);
        std::vector<std::pair<std::string, int>> expected = {{"N", kProfileDword}, {"N", kProfileString},
                                                             {"L", kProfileMultiString}};
        EXPECT_EQ(expected, seen);

        // Each call removes one value, the first of that name whatever its kind: first the number,
        // then the string, and with nothing left the third call returns false.
        EXPECT_TRUE(key.DeleteValue("N"));
        EXPECT_FALSE(key.QueryDword("N", number));
        EXPECT_EQ("five", Text(key, "N"));
        EXPECT_TRUE(key.DeleteValue("N"));
        EXPECT_FALSE(key.DeleteValue("N"));
    }
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tarnwick version=\"3.0\">\n\t<array name=\"L\">\n"
              "\t\t<string>x</string>\n\t\t<string>y</string>\n\t</array>\n</Tarnwick>\n\n",
              ReadFileContents(File()));
}

TEST_F(XmlStoreTest, IteratorsSeparateValuesFromSubKeys)
{
    dir_.Write("s.xml",
               "<Tarnwick><key name=\"k1\"/><string name=\"s\">t</string><other name=\"o\"/>"
               "<key>no name</key><array name=\"a\"/><key name=\"k2\"><dword name=\"inner\">1</dword></key>"
               "<binary name=\"b\"/><dword name=\"d\">1</dword></Tarnwick>");
    auto store = Store(0, 1);
    VProfileKey key(*store->GetRootKey(), "s.xml", 0);
    // Builds one "name:kind" entry per step, so a single comparison covers the names, their kinds
    // and their order.
    auto walk = [&](bool values) {
        std::string names;
        VProfileKeyIterator it(key, values);
        VString name;
        int kind;
        while (it.Next(name, kind))
            names += std::string(name.GetString()) + ":" + std::to_string(kind) + " ";
        return names;
    };
    // The order is that of the file, not sorted. The unknown "other" element and the key without a
    // name turn up in neither walk, and "inner" belongs to k2 and is not reached from here.
    EXPECT_EQ("s:1 a:3 b:2 d:0 ", walk(true));
    EXPECT_EQ("k1:4 k2:4 ", walk(false));
    EXPECT_TRUE(key.SubKeyExists("k2"));
    EXPECT_FALSE(key.SubKeyExists("s"));
}

// Values are left out by name when the file is written, not refused when they are set. The kind
// makes no difference: a string, a list and a number are all dropped, at the top as well as two
// levels down.
TEST_F(XmlStoreTest, PersonalValuesAreLeftOutAtEveryDepth)
{
    auto store = Store(kXmlLeaveOutPersonalData);
    {
        VProfileKey file(*store->GetRootKey(), "s.xml", 0);
        file.SetString("Username", "top");
        file.SetString("Kept", "k0");
        VProfileKey deep(file, "Sessions", 0);
        VProfileKey deeper(deep, "a/b", 0);
        deeper.SetString("Password V2", "02:abcd");
        deeper.SetString("Username", "me");
        VStringArray lines;
        lines.Add("send x");
        deeper.SetMultiString("Login Script V3", lines);
        deeper.SetDword("Use Narrow Font", 1);
        deeper.SetString("Hostname", "h");
        // The document in memory keeps them.
        EXPECT_EQ("me", Text(deeper, "Username"));
    }
    std::string written = ReadFileContents(File());
    // "02:abcd" is a value, not a name; looking for it catches a text written under some other
    // element.
    for (const char* name : {"Username", "Password V2", "Login Script V3", "Use Narrow Font", "02:abcd"})
        EXPECT_EQ(std::string::npos, written.find(name)) << name;
    EXPECT_NE(std::string::npos, written.find("<string name=\"Hostname\">h</string>"));
    EXPECT_NE(std::string::npos, written.find("<string name=\"Kept\">k0</string>"));
}

TEST_F(XmlStoreTest, TheRootNamesFilesAndFoldersOfItsFolder)
{
    auto store = Store();
    {
        VProfileKey a(*store->GetRootKey(), "s.xml/One/Two", 0);
        a.SetString("v", "1");
    }
    {
        // "/" and "\" reach the same key from the root.
        VProfileKey b(*store->GetRootKey(), "s.xml\\One\\Two", 0);
        EXPECT_EQ("1", Text(b, "v"));
        VProfileKey one(*store->GetRootKey(), "s.xml/One", 0);
        EXPECT_TRUE(one.SubKeyExists("Two"));
        EXPECT_FALSE(one.SubKeyExists("Three"));
        EXPECT_FALSE(one.DeleteSubKey("Three"));
    }
    // Directly below the root, sub-keys are files and folders on disk, so the existence checks and
    // deletions that follow act on the file system itself.
    VProfileKey& root = *store->GetRootKey();
    EXPECT_TRUE(root.SubKeyExists("s.xml"));
    EXPECT_FALSE(root.SubKeyExists("t.xml"));
    {
        VProfileKey one(root, "s.xml/One", 0);
        // Removing an element counts as a change like a set does, and reaches the file when this
        // key closes.
        EXPECT_TRUE(one.DeleteSubKey("Two"));
    }
    EXPECT_EQ(std::string::npos, ReadFileContents(File()).find("Two"));

    RunProcess({"mkdir", File("folder")});
    dir_.Write("folder/inner.xml", "<Tarnwick/>");
    EXPECT_TRUE(root.SubKeyExists("folder"));
    // The folder is not empty: deleting it takes the file inside along.
    EXPECT_TRUE(root.DeleteSubKey("folder"));
    EXPECT_FALSE(Exists(File("folder")));
    EXPECT_TRUE(root.DeleteSubKey("s.xml"));
    EXPECT_FALSE(Exists(File()));
    EXPECT_FALSE(root.DeleteSubKey("s.xml"));
}

TEST_F(XmlStoreTest, AReadOnlyStoreNeverWrites)
{
    dir_.Write("s.xml", "<Tarnwick><dword name=\"d\">1</dword></Tarnwick>");
    // The 1 makes the root read-only. Sets still succeed and can be read back, but closing the key
    // writes nothing.
    auto store = Store(0, 1);
    {
        VProfileKey key(*store->GetRootKey(), "s.xml", 0);
        EXPECT_FALSE(key.IsWritable());
        EXPECT_TRUE(key.SetDword("d", 2));   // in memory only
        DWORD d = 0;
        EXPECT_TRUE(key.QueryDword("d", d));
        EXPECT_EQ(2u, d);
        VProfileKey fresh(*store->GetRootKey(), "new.xml", 0);
        fresh.SetDword("d", 1);
    }
    // The store writes one element per line, so the unchanged single line shows that the file was
    // not even rewritten with its old value.
    EXPECT_EQ("<Tarnwick><dword name=\"d\">1</dword></Tarnwick>", ReadFileContents(File()));
    EXPECT_FALSE(Exists(File("new.xml")));
}

TEST_F(XmlStoreTest, TheFileIsReplacedWholeAndItsFolderCreated)
{
    auto store = Store();
    RunProcess({"mkdir", File("sub")});
    // The mode differs from the 0600 given to new files, so the check further down can tell a kept
    // mode from a default one.
    dir_.Write("sub/s.xml", "<Tarnwick><string name=\"v\">old</string></Tarnwick>", 0640);
    // What a writer killed before its rename leaves; the next write removes it.
    dir_.Write("sub/s.xml.3", "<Tarnwick><string name=\"Password\">x</string></Tarnwick>", 0600);
    struct stat before;
    ASSERT_EQ(0, stat(File("sub/s.xml").c_str(), &before));
    {
        // From the root only the first component names the file. Here that is a folder, so the
        // open fails; reaching the file takes a factory rooted in "sub".
        VProfileKey key(*store->GetRootKey(), "sub/s.xml", 0);   // first component: "sub"
        EXPECT_NE(0u, key.GetLastError()->GetCode());
    }
    {
        factory_ = std::make_unique<VXmlFileStoreFactory>(VString(File("sub").c_str()), 0);
        VProfileStore sub(factory_.get());
        VProfileKey key(*sub.GetRootKey(), "s.xml", 0);
        key.SetString("v", "new");
    }
    struct stat after;
    ASSERT_EQ(0, stat(File("sub/s.xml").c_str(), &after));
    // The new file is made while the old one still exists, so the two cannot share an inode
    // number. Equal numbers would mean writing in place, where a reader could see half a file.
    EXPECT_NE(before.st_ino, after.st_ino) << "renamed over, not rewritten in place";
    EXPECT_EQ(0640, (int)(after.st_mode & 0777)) << "the old file's mode is kept";
    // The -A option lists hidden names too, so this shows that both the stale s.xml.3 and the
    // store's own temporary file are gone.
    EXPECT_EQ("s.xml\n", RunProcess({"ls", "-A", File("sub")}).output);

    // A missing folder is created for a new file.
    factory_ = std::make_unique<VXmlFileStoreFactory>(VString(File("a/b").c_str()), 0);
    {
        // Neither "a" nor "a/b" exists, so more than one level has to be created.
        VProfileStore deep(factory_.get());
        VProfileKey key(*deep.GetRootKey(), "n.xml", 0);
        key.SetDword("d", 3);
    }
    EXPECT_NE(std::string::npos, ReadFileContents(File("a/b/n.xml")).find(">3<"));
}

// Holds the lock on bytes 0 to 3 (shared or exclusive) for a second; an
// exclusive holder then renames a new file over the path. It says when it
// lets go.
const char kPythonLockHolder[] = R"(
import fcntl, os, sys, time
path, how = sys.argv[1], sys.argv[2]
fd = os.open(path, os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX if how == 'exclusive' else fcntl.LOCK_SH, 4, 0)
print('locked', flush=True)
time.sleep(1.0)
if how == 'exclusive':
    with open(path + '.tmp', 'w') as f:
        f.write('<Tarnwick><string name="v">theirs</string></Tarnwick>')
    os.rename(path + '.tmp', path)
print('releasing', flush=True)
fcntl.lockf(fd, fcntl.LOCK_UN, 4, 0)
)";

// The lock is held by another process because POSIX record locks never conflict within a single
// process.
TEST_F(XmlStoreTest, ReadersAndWritersWaitForTheOtherProcess)
{
    for (const char* how : {"exclusive", "shared"}) {
        dir_.Write("s.xml", "<Tarnwick><string name=\"v\">old</string></Tarnwick>");
        // One log per round, or the "locked" of the first round would be taken for that of the
        // second.
        std::string log = dir_.File(std::string("lock-") + how + ".log");
        pid_t holder = twtest::SpawnProcess({kPython, "-c", kPythonLockHolder, File(), how}, log);
        ASSERT_GT(holder, 0);
        // Waits up to five seconds, 500 times 10 ms, for the holder to report its lock. Opening
        // the store earlier could win the race and prove nothing.
        for (int i = 0; i < 500 && ReadFileContents(log).find("locked") == std::string::npos; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(std::string::npos, ReadFileContents(log).find("locked")) << how;
        auto store = Store();
        if (std::string(how) == "exclusive") {
            // The reader waits and reads the file that replaced the locked one.
            VProfileKey key(*store->GetRootKey(), "s.xml", 0);
            // The holder renames its new file into place before it unlocks. A reader that waited
            // but went on with the file it had opened would read "old" from the replaced one.
            EXPECT_EQ("theirs", Text(key, "v"));
        } else {
            auto key = std::make_unique<VProfileKey>(*store->GetRootKey(), "s.xml", 0);
            key->SetString("v", "mine");
            // Closing the key does the write, which cannot go ahead while the shared lock is held.
            // The holder prints "releasing" before it unlocks, so a write that really waited finds
            // that line in the log once this returns.
            key.reset();
            EXPECT_NE(std::string::npos, ReadFileContents(log).find("releasing")) << "the write waited";
            EXPECT_NE(std::string::npos, ReadFileContents(File()).find("mine"));
        }
        // Gives the holder up to five seconds to end by itself, so that it is gone before the next
        // round writes s.xml again.
        for (int i = 0; i < 500 && twtest::ProcessRunning(holder); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        twtest::StopProcessGroup(holder, 100);
    }
}

}  // namespace
