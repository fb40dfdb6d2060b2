// A command line split into program and arguments, and the two helpers
// over the split, on one table.
#include "options/helpers/command_line.h"

#include <gtest/gtest.h>

#include "support/case_names.h"

namespace {

// One row feeds the same line to SplitCommandLine, StripCommandArguments and GetCommandProgram, so
// the three have to agree on where the program ends.
struct SplitCase {
    const char* name;
    const char* line;
    // The return value of both SplitCommandLine and StripCommandArguments. It is false for blank
    // or empty text, but true for a quote that is never closed, although nothing is split off
    // there.
    bool result;
    // What the outputs hold after the call; they start as "P" and "A".
    const char* program;
    const char* arguments;
    // StripCommandArguments' line and GetCommandProgram's answer.
    const char* stripped;
    // Empty when no program was found, so an unclosed quote and a blank line give the same answer
    // here.
    const char* commandProgram;
};
// Makes googletest print a failing row by its name instead of dumping the bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, GivesProgramAndArguments)
{
    const SplitCase& c = GetParam();
    // Non-empty starting values tell an output left alone from one set to empty: "no_blank" turns
    // "A" into "", while "blank_text" leaves it as "A".
    VString program = "P", arguments = "A";
    EXPECT_EQ(SplitCommandLine(c.line, program, arguments), c.result);
    EXPECT_STREQ(program.GetString(), c.program);
    EXPECT_STREQ(arguments.GetString(), c.arguments);

    // StripCommandArguments changes the string it is given, so it gets a copy of its own.
    VString line = c.line;
    EXPECT_EQ(StripCommandArguments(line), c.result);
    EXPECT_STREQ(line.GetString(), c.stripped);
    EXPECT_STREQ(GetCommandProgram(c.line).GetString(), c.commandProgram);
}

// After a closing quote or an ending ".exe" the arguments keep their leading blank, as in " -x".
// When the first blank ends the program, that blank is dropped: "  /usr/bin/editor  a  b  " loses
// its outer blanks and one separator, which leaves " a  b".
const SplitCase kSplitCases[] = {
    {"exe_then_switch", "/opt/tools/tool.exe -x", true, "/opt/tools/tool.exe", " -x", "/opt/tools/tool.exe",
     "/opt/tools/tool.exe"},
    {"quoted_program", "\"/opt/my tools/tool\" --flag", true, "/opt/my tools/tool", " --flag", "/opt/my tools/tool",
     "/opt/my tools/tool"},
    {"first_blank", "/usr/bin/editor file.txt", true, "/usr/bin/editor", "file.txt", "/usr/bin/editor",
     "/usr/bin/editor"},
    {"arguments_untrimmed", "  /usr/bin/editor  a  b  ", true, "/usr/bin/editor", " a  b", "/usr/bin/editor",
     "/usr/bin/editor"},
    {"quote_not_closed", "\"/opt/my tools/tool --flag", true, "P", "A", "\"/opt/my tools/tool --flag", ""},
    {"blank_text", "   ", false, "P", "A", "   ", ""},
    {"empty_text", "", false, "P", "A", "", ""},
    {"no_blank", "/usr/bin/editor", true, "/usr/bin/editor", "", "/usr/bin/editor", "/usr/bin/editor"},
    {"exe_in_another_case", "C:/Apps/My Tool.Exe /open x", true, "C:/Apps/My Tool.Exe", " /open x",
     "C:/Apps/My Tool.Exe", "C:/Apps/My Tool.Exe"},
    {"exe_at_the_end", "/opt/My Tool.EXE", true, "/opt/My Tool.EXE", "", "/opt/My Tool.EXE", "/opt/My Tool.EXE"},
    // ".exe" inside a folder or file name does not end the program.
    {"exe_inside_a_folder_name", "/opt/setup.exe.d/run -v", true, "/opt/setup.exe.d/run", "-v",
     "/opt/setup.exe.d/run", "/opt/setup.exe.d/run"},
    {"exe_inside_a_file_name", "/usr/bin/my.exeviewer file", true, "/usr/bin/my.exeviewer", "file",
     "/usr/bin/my.exeviewer", "/usr/bin/my.exeviewer"},
    {"exe_after_an_inner_one", "/opt/a.exe.d/b.exe -q", true, "/opt/a.exe.d/b.exe", " -q", "/opt/a.exe.d/b.exe",
     "/opt/a.exe.d/b.exe"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineSplit, ::testing::ValuesIn(kSplitCases), twtest::NameOfCase());

}  // namespace
