#include <gtest/gtest.h>

#include "support/case_names.h"
#include "foundation/reports/message_table.h"
#include "halyard/scripting/script_header.h"
#include "support/temp_dir.h"

namespace {

struct HeaderCase {
    const char* name;
    const char* file;
    const char* text;
    uint32_t code;          // 0: accepted
    const char* message;    // the report's text, when refused
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

const HeaderCase kHeaderCases[] = {
    {"PlainPython", "a.py", "print(1)\n", 0, ""},
    {"UpperCaseExtensionNeedsAHeader", "a.PY", "print(1)\n", 0xE1000024,
     "Unable to determine script engine from file extension and no '$language' script header found."},
    {"UpperCaseExtensionWithLanguage", "a.PY", "# $language = \"python\"\nprint(1)\n", 0, ""},
    // Ordinary comments are no header: the script is plain Python.
    {"InterpreterLine", "a.py", "#!/usr/bin/python3\nprint(1)\n", 0, ""},
    {"CommentFirst", "a.py", "# Counts the runs.\nprint(1)\n", 0, ""},
    {"AfterACommentNoHeaderFollows", "a.py", "# Note.\n# $language = \"vbscript\"\n", 0, ""},
    {"ACommentNamesNoEngine", "a.txt", "# Counts the runs.\nprint(1)\n", 0xE1000024,
     "Unable to determine script engine from file extension and no '$language' script header found."},
    {"OtherLetterCase", "a", "# $Language = \"Python\"\n# $interface = \"1.0\"\n", 0, ""},
    {"InterfaceOneOne", "a.py", "# $interface = \"1.1\"\n", 0xE1000025,
     "Invalid script interface version\n\nThe following interface versions are supported: 1.0"},
    {"ValueWithoutQuotes", "a.py", "# $language = python\n", 0xE1000020,
     "Invalid character encountered in script header at line 1: expected character: \""},
    {"NoEqualsSign", "a.py", "#\n# $language\n", 0xE1000020,
     "Invalid character encountered in script header at line 2: expected character: ="},
    {"EmptyValue", "a.py", "# $language = \"\"\n", 0xE1000023,
     "Invalid script header at line 1: empty value for keyword '$language'"},
    {"UnknownKeyword", "a.py", "#\n#\n# $foo = \"x\"\n", 0xE1000022,
     "Invalid script header keyword at line 3: $foo"},
    {"DollarThenEquals", "a.py", "# $= \"x\"\n", 0xE1000021,
     "Invalid script header at line 1: expected keyword following '$'"},
    {"VbscriptLanguage", "a.py", "# $language = \"vbscript\"\n", 0xE1000026,
     "Could not locate script engine for language 'vbscript', error: 0x00000000"},
    {"EmptyLineEndsTheHeader", "a.py", "# $language = \"python\"\n\n# $foo = \"x\"\n", 0, ""},
};

class ScriptHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ScriptHeader, ChecksTheHeaderAndNamesTheLine)
{
    SetOwnMessageModule(GetProgramMessageModule("halyard"));
    const HeaderCase& c = GetParam();
    twtest::TempDir dir("tw-script-header");
    std::string path = dir.Write(c.file, c.text);
    std::string engine = Halyard::EngineForPath(path);
    VReportMessageParams error;
    bool ok = Halyard::CheckScriptHeader(path, engine, error);
    if (c.code == 0) {
        EXPECT_TRUE(ok) << error.GetText();
        return;
    }
    ASSERT_FALSE(ok);
    EXPECT_EQ(error.GetCode(), c.code);
    EXPECT_STREQ(error.GetTextNoNewline(), c.message);
}

INSTANTIATE_TEST_SUITE_P(Files, ScriptHeader, ::testing::ValuesIn(kHeaderCases), twtest::NameOfCase());

TEST(ScriptHeaderFile, AMissingFileIsReportedWithItsPath)
{
    SetOwnMessageModule(GetProgramMessageModule("halyard"));
    std::string engine = "python";
    VReportMessageParams error;
    EXPECT_FALSE(Halyard::CheckScriptHeader("/nonexistent/x.py", engine, error));
    EXPECT_EQ(error.GetCode(), 0xE1000064u);
    EXPECT_NE(std::string(error.GetText()).find("/nonexistent/x.py"), std::string::npos);
}

}  // namespace
