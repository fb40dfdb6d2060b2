/*
 * Checks the texts made from a list of files to upload. A table of cases feeds the same entries to
 * two functions, one giving names escaped with backslashes, the other an SFTP put command with
 * names in double quotes. A separate test walks a list with its iterator and looks for directories
 * among entries in a temporary folder.
 */
#include "halyard/view/upload_list_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

struct TextCase {
    const char* name;
    std::vector<std::string> entries;
    // One blank follows every name, the last one too, so an empty list gives an empty text.
    std::string names;   // FileNameListText
    // Ends in a carriage return even without names. Inside the quotes only a backslash or a double
    // quote gets a backslash before it; blanks and shell characters stay bare.
    std::string put;     // SftpPutCommandText
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// An entry holding a carriage return or a line feed is dropped whole from both texts, and its
// neighbours are kept.
const TextCase kCases[] = {
    {"Empty", {}, "", "put -r\r"},
    {"BlanksEscapedOneByOne", {"a  b", "c"}, "a\\ \\ b c ", "put -r \"a  b\" \"c\"\r"},
    {"ShellMetacharactersQuoted", {"$(rm x);`y`&z|w'v\"u"},
     "\\$\\(rm\\ x\\)\\;\\`y\\`\\&z\\|w\\'v\\\"u ", "put -r \"$(rm x);`y`&z|w'v\\\"u\"\r"},
    {"BackslashAndQuoteInPutAreEscaped", {"a\\b\"c"}, "a\\\\b\\\"c ", "put -r \"a\\\\b\\\"c\"\r"},
    {"ALineBreakNeverReachesTheHost", {"ok", "bad\rrm -rf x", "two\nlines"}, "ok ", "put -r \"ok\"\r"},
    {"PlainNamesStayAsTheyAre", {"/home/u/report.txt", "caf\xc3\xa9"}, "/home/u/report.txt caf\xc3\xa9 ",
     "put -r \"/home/u/report.txt\" \"caf\xc3\xa9\"\r"},
};

class UploadListTexts : public testing::TestWithParam<TextCase> {};

TEST_P(UploadListTexts, PasteLineAndPutCommand)
{
    VList<VString> list;
    for (const std::string& entry : GetParam().entries)
        list.AddTail(VString(entry.c_str()));
    EXPECT_EQ(std::string(Halyard::FileNameListText(list).GetString()), GetParam().names);
    EXPECT_EQ(std::string(Halyard::SftpPutCommandText(list).GetString()), GetParam().put);
}

INSTANTIATE_TEST_SUITE_P(UploadList, UploadListTexts, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(UploadList, TheIteratorYieldsEachEntryOnceAndDirectoriesAreFound)
{
    twtest::TempDir folder("tw-upload");
    std::string file = folder.Write("f.txt", "x");
    VList<VString> list;
    VString text;
    EXPECT_FALSE(Halyard::UploadListIterator(list).Next(&text));
    EXPECT_FALSE(Halyard::ListHasDirectory(list));
    list.AddTail(VString(file.c_str()));
    list.AddTail(VString(folder.File("missing").c_str()));
    EXPECT_FALSE(Halyard::ListHasDirectory(list)) << "a file and a missing entry";
    // Added last, so a search that stops at the first entry would miss it.
    list.AddTail(VString(folder.path().c_str()));
    EXPECT_TRUE(Halyard::ListHasDirectory(list)) << "the directory is the last entry";
    Halyard::UploadListIterator it(list);
    std::vector<std::string> seen;
    while (it.Next(&text))
        seen.push_back(text.GetString());
    EXPECT_EQ(seen, (std::vector<std::string>{file, folder.File("missing"), folder.path()}));
    EXPECT_FALSE(it.Next(&text));
}

}  // namespace
