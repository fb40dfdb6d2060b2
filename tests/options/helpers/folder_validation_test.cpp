// The checks of the folders typed into the option pages, one table: what
// the user answers, what is kept, which message shows and where the focus
// goes.
#include "options/helpers/folder_validation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

const QMessageBox::StandardButton kYes = QMessageBox::Yes;
const QMessageBox::StandardButton kNo = QMessageBox::No;
const QMessageBox::StandardButton kOk = QMessageBox::Ok;

// Puts the run's real paths in place of <s> and <cwd>. The search starts again from the beginning
// after each replacement, so a path must not contain its own mark or the loop would not end.
std::string Fill(std::string text, const std::string& scratch, const std::string& cwd)
{
    for (auto pair : {std::make_pair(std::string("<s>"), scratch), std::make_pair(std::string("<cwd>"), cwd)})
        for (size_t at = text.find(pair.first); at != std::string::npos; at = text.find(pair.first))
            text.replace(at, pair.first.size(), pair.second);
    return text;
}

// False for a missing path as well as for a plain file; stat follows links, so a link to a folder
// counts as one.
bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(FolderChecks, EntriesOfAFolderEdit)
{
    twtest::App();
    twtest::TempDir scratch("folder-checks");
    scratch.Write("plain.txt", "a file\n");
    mkdir(scratch.File("there").c_str(), 0755);
    // Gives the "PathVariable" row something to expand: %TWTEST_SCRATCH%/there then names the
    // folder made just above.
    setenv("TWTEST_SCRATCH", scratch.path().c_str(), 1);
    char buffer[4096];
    // The working folder belongs to the whole process, so it is remembered here and put back at
    // the end of the test.
    std::string oldCwd = getcwd(buffer, sizeof buffer);
    // The relative rows create folders, so the test stops here if it cannot move into the scratch
    // folder.
    ASSERT_EQ(0, chdir(scratch.path().c_str()));
    // Asked for again instead of reusing the scratch path, because getcwd resolves links and the
    // two spellings may differ.
    std::string cwd = getcwd(buffer, sizeof buffer);
    struct Case {
        const char* name;
        const char* typed;
        // Given to the boxes in order. For "relno", No to the first box keeps the text relative,
        // and Yes to the second makes the folder under that relative name.
        std::vector<QMessageBox::StandardButton> answers;
        std::vector<uint32_t> codes;   // the boxes shown, in order
        bool valid;
        const char* kept;              // the edit's text afterwards
        const char* made;              // a folder that exists afterwards
    } cases[] = {
        {"RelativeYes", "rel/a", {kYes, kYes}, {0x613800D4, 0x613800D6}, true, "<cwd>/rel/a", "<s>/rel/a"},
        {"RelativeNoMadeAsTyped", "relno", {kNo, kYes}, {0x613800D4, 0x613800D6}, true, "relno", "<s>/relno"},
        {"Existing", "<s>/there", {}, {}, true, "<s>/there", ""},
        {"AFile", "<s>/plain.txt", {kOk}, {0xE1380014}, false, "<s>/plain.txt", ""},
        {"MissingMadeWithParents", "<s>/a/b/c", {kYes}, {0x613800D6}, true, "<s>/a/b/c", "<s>/a/b/c"},
        {"MissingAcceptedUnmade", "<s>/not/there", {kNo}, {0x613800D6}, true, "<s>/not/there", ""},
        {"CannotBeMade", "/proc/tw-no/such", {kYes, kOk}, {0x613800D6, 0x613800D7}, false, "/proc/tw-no/such", ""},
        {"ThroughAFile", "<s>/plain.txt/sub", {kOk}, {0x613800D8}, false, "<s>/plain.txt/sub", ""},
        {"Empty", "", {}, {}, true, "", ""},
        // Checked expanded; the edit keeps what was typed.
        {"PathVariable", "%TWTEST_SCRATCH%/there", {}, {}, true, "%TWTEST_SCRATCH%/there", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* other = new QLineEdit(&page);
        auto* edit = new QLineEdit(&page);
        layout->addWidget(other);
        layout->addWidget(edit);
        page.show();
        // The focus starts on the other edit, so finding it on the checked one afterwards means
        // that the check moved it.
        other->setFocus();
        edit->setText(QString::fromStdString(Fill(c.typed, scratch.path(), cwd)));
        std::vector<QMessageBox::StandardButton> answers = c.answers;
        // A row that expects no box still passes one entry, NoButton; the comparison of the codes
        // is what proves that no box came up.
        if (answers.empty())
            answers.push_back(QMessageBox::NoButton);
        twtest::MessageBoxWatch boxes(answers);
        bool valid = ValidateDirectoryEdit(&page, nullptr, edit);
        std::vector<uint32_t> codes;
        for (const twtest::SeenBox& box : boxes.all())
            codes.push_back(box.code);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(edit->text().toStdString(), Fill(c.kept, scratch.path(), cwd));
        // Compares both ways: a refused folder must take the focus, and an accepted one must leave
        // it where it was.
        EXPECT_EQ(page.focusWidget() == edit, !c.valid) << "a refusal focuses the edit";
        if (*c.made) {
            EXPECT_TRUE(IsFolder(Fill(c.made, scratch.path(), cwd)));
        }
    }
    // The "MissingAcceptedUnmade" row answered No, so not even the parent of <s>/not/there may
    // exist.
    EXPECT_FALSE(IsFolder(scratch.File("not")));

    // The path itself: the answer's full path replaces it.
    VString relative("again");
    // Yes accepts the full path and No declines to make the folder; the call still succeeds, as a
    // missing folder may be kept.
    twtest::MessageBoxWatch boxes(std::vector<QMessageBox::StandardButton>{kYes, kNo});
    EXPECT_TRUE(ValidateDirectory(nullptr, relative));
    EXPECT_EQ(std::string(relative.GetString()), cwd + "/again");
    // Leaves the scratch folder before the object that owns it goes out of scope.
    ASSERT_EQ(0, chdir(oldCwd.c_str()));
}

}  // namespace
