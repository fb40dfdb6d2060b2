// Open With over a program folder the test makes (and the real /usr/bin):
// each name once with letter case ignored and nothing that cannot run, the
// stored program preselected, the allowed transfer types, "Other...", and
// the association question storing the program as the type's command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <set>
#include <string>

#include "../../foundation/qt_test_loop.h"
#include "../../options/screenshot_support.h"
#include "config/model/file_types.h"
#include "portage/core/prompts/prompt_test_app.h"
#include "portage/dialogs/open_with_dialog.h"
#include "properties_test_support.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::Child;

// Builds a small program folder with known contents and points the dialogs at it, so the expected
// lists do not depend on the machine.
class OpenWith : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        mkdir(folder.File("bin").c_str(), 0755);
        // "Edit" and "edit" differ in letter case alone and must end up as one entry. "my tool"
        // has a blank, which matters for quoting.
        for (const char* name : {"Edit", "edit", "my tool", "viewer"})
            folder.Write(std::string("bin/") + name, "#!/bin/sh\n", 0755);
        // This and the next two entries must stay out of the list: a file without execute
        // permission, a folder whose mode does have the execute bits, and a link whose target does
        // not exist.
        folder.Write("bin/notes.txt", "not a program", 0644);
        mkdir(folder.File("bin/subfolder").c_str(), 0755);
        symlink(folder.File("bin/missing").c_str(), folder.File("bin/dangling").c_str());
        OpenWithDialogBase::SetProgramFolder(folder.File("bin").c_str());
    }
    // The program folder is a static setting that outlives the fixture, so it is undone here and
    // the test's own folder does not stay set for later tests.
    void TearDown() override { OpenWithDialogBase::SetProgramFolder(nullptr); }

    static QStringList Names(QDialog* dialog)
    {
        QStringList names;
        auto* list = Child<QTreeWidget>(dialog, "ptreeProgramList");
        for (int i = 0; i < list->topLevelItemCount(); i++)
            names << list->topLevelItem(i)->text(0);
        return names;
    }
    static QString Current(QDialog* dialog)
    {
        QTreeWidgetItem* item = Child<QTreeWidget>(dialog, "ptreeProgramList")->currentItem();
        // An empty string stands for no current item, so a missing selection shows up as a failed
        // comparison and not as a null access.
        return item ? item->text(0) : QString();
    }
    // Queues the click so that the calling callback can return before the dialog closes. Both
    // arguments are captured by value, because this function has ended by the time the click runs.
    static void ClickLater(QDialog* dialog, QDialogButtonBox::StandardButton which)
    {
        twtest::Later([dialog, which] { QTest::mouseClick(twtest::StandardButton(dialog, which), Qt::LeftButton); });
    }

    twtest::TempDir folder{"open-with"};
    ScopedPromptApp app{false, true};
};

// Expects the "Edit" spelling to survive of the two, and the stored title to find its program
// whatever its letter case.
TEST_F(OpenWith, ListsEachRunnableNameOnceAndPreselectsTheStoredOne)
{
    // Stored in capitals although the file is "my tool". After OK the setting is rewritten with
    // the spelling in the list.
    app->m_global.SetText("Open With Program Title", "MY TOOL");
    VString program;
    OpenWithDialog dialog(&program, L"report.txt");
    dialog.show();
    // Byte order of the listed texts: the quoted path of "my tool" first.
    EXPECT_EQ(Names(&dialog), (QStringList{"my tool", "Edit", "viewer"}));
    EXPECT_EQ(Current(&dialog), "my tool");
    // Without a type pointer there is nothing to hand a transfer type back through, so the radio
    // buttons are hidden.
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "pradioASCII")->isHidden()) << "no transfer type given";
    EXPECT_FALSE(Child<QCheckBox>(&dialog, "pchkUseForExtension")->isHidden());
    EXPECT_TRUE(Child<QCheckBox>(&dialog, "pchkUseForFilename")->isHidden());
    QTest::mouseClick(twtest::StandardButton(&dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The caller gets the full path without quotes, even though it contains a blank; quotes are
    // added when the program is stored as a type's command.
    EXPECT_EQ(std::string(program.GetString()), folder.File("bin/my tool"));
    EXPECT_STREQ(app->m_global.GetText("Open With Program Title").GetString(), "my tool");
}

TEST_F(OpenWith, TheRealProgramFolderHoldsEachNameOnce)
{
    OpenWithDialogBase::SetProgramFolder("/usr/bin");
    VString program;
    OpenWithDialog dialog(&program, L"README");
    dialog.show();
    QStringList names = Names(&dialog);
    // A loose lower limit, as the real folder's contents vary from one machine to the next.
    EXPECT_GT(names.size(), 10);
    std::set<std::string> folded;
    // Lower-casing before the insert makes names that differ in case collide; insert then reports
    // false in second and the failing name is printed.
    for (const QString& name : names)
        EXPECT_TRUE(folded.insert(name.toLower().toStdString()).second) << name.toStdString();
    EXPECT_TRUE(names.contains("sh"));
    EXPECT_FALSE(Child<QCheckBox>(&dialog, "pchkUseForFilename")->isHidden()) << "no extension: the name box";
    // value(0) gives an empty string for an empty list, so this line cannot run past the end.
    EXPECT_EQ(Current(&dialog), names.value(0)) << "Notepad is not there: the first item";
}

// The stored type is used when the mask allows it and replaced when it does not. Mask 8 with
// stored 1 gives Binary (2), mask 2 with stored 2 gives ASCII (1), and mask 10 allows both. The
// stored 7 is neither type, so it falls back to 1.
TEST_F(OpenWith, TheMaskDecidesTheTransferType)
{
    struct Case {
        int32_t mask;
        int32_t stored;
        bool asciiEnabled, binaryEnabled;
        int32_t type;
    };
    for (Case c : {Case{8, 1, false, true, 2}, Case{2, 2, true, false, 1}, Case{10, 2, true, true, 2},
                   Case{10, 7, true, true, 1}}) {
        app->m_global.SetNumber("Open With Transfer Type", c.stored);
        VString program;
        // Starts as neither type, so the value checked below must have come from the dialog, and
        // it is there without OK being pressed.
        int32_t type = 0;
        OpenWithDialog dialog(&program, L"a.bin", &type, c.mask);
        dialog.show();
        EXPECT_EQ(Child<QRadioButton>(&dialog, "pradioASCII")->isEnabled(), c.asciiEnabled) << c.mask;
        EXPECT_EQ(Child<QRadioButton>(&dialog, "pradioBinary")->isEnabled(), c.binaryEnabled) << c.mask;
        EXPECT_EQ(type, c.type) << c.mask;
        EXPECT_EQ(Child<QRadioButton>(&dialog, "pradioASCII")->isChecked(), c.type == 1) << c.mask;
    }
}

// With no list to pick from, the chooser behind the Open button is the one way to get a program,
// and the file picked there becomes the list's selected entry.
TEST_F(OpenWith, AnUnreadableFolderStillOffersOther)
{
    OpenWithDialogBase::SetProgramFolder(folder.File("nowhere").c_str());
    std::string chosen = folder.File("bin/viewer");
    VString program;
    OpenWithDialog dialog(&program, L"x.log");
    twtest::ModalWatch chooser([&](QDialog* modal) {
        // The watch can also be handed the Open With dialog itself once it runs modally; the cast
        // lets everything but the file chooser pass.
        auto* files = qobject_cast<QFileDialog*>(modal);
        if (!files)
            return;
        files->selectFile(QString::fromStdString(chosen));
        // accept is a protected slot of QFileDialog, hence the call by name. Queuing it lets this
        // callback return before the chooser closes.
        twtest::Later([files] { QMetaObject::invokeMethod(files, "accept"); });
    });
    // Queued ahead of DoModal, so these steps run inside its event loop with the dialog on screen.
    twtest::Later([&] {
        EXPECT_TRUE(Names(&dialog).isEmpty());
        // OK with nothing chosen does nothing.
        QTest::mouseClick(twtest::StandardButton(&dialog, QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        // The click returns after the chooser has closed, so the new entry can be checked on the
        // next line.
        QTest::mouseClick(twtest::StandardButton(&dialog, QDialogButtonBox::Open), Qt::LeftButton);
        EXPECT_EQ(Names(&dialog), QStringList{"viewer"});
        EXPECT_EQ(Current(&dialog), "viewer");
        ClickLater(&dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(std::string(program.GetString()), chosen);
}

// Covers an extension that already belongs to a type: No must leave everything as it was, and Yes
// must replace the command of that same type.
TEST_F(OpenWith, TheAssociationAsksAndStoresTheQuotedProgram)
{
    VFileTypeDefinition text;
    text.SetName("Text Document");
    text.m_extensions.Add(VString("txt"));
    text.m_openCommand = "/usr/bin/old";
    VReportMessageParams report;
    int index = app->m_types.Add(text, report);
    // A negative index would make the GetDefinition calls below meaningless, so the test stops
    // here.
    ASSERT_GE(index, 0);
    app->m_global.SetText("Open With Program Title", "my tool");

    VString program;
    OpenWithDialog dialog(&program, L"notes.txt");
    int asked = 0;
    twtest::Later([&] {
        // Ticking this box is what turns OK into a request to store the association.
        Child<QCheckBox>(&dialog, "pchkUseForExtension")->click();
        {
            // The inner block ends this watch before the Yes watch is made, so two watches never
            // compete to answer the same question.
            twtest::MessageBoxWatch no(QMessageBox::No);
            QTest::mouseClick(twtest::StandardButton(&dialog, QDialogButtonBox::Ok), Qt::LeftButton);
            EXPECT_TRUE(twtest::PumpUntil([&] { return no.seen().shown; })) << "no question at the first OK";
            // Adds 1 if the question was seen, so the total of 2 at the end shows that the first
            // No was not remembered.
            asked += no.seen().shown;
            EXPECT_TRUE(no.seen().text.contains("already has an association")) << no.seen().text.toStdString();
        }
        EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
        // The type still has its former command after No, so nothing is written ahead of the
        // answer.
        EXPECT_STREQ(app->m_types.GetDefinition(index)->m_openCommand.GetString(), "/usr/bin/old");
        twtest::MessageBoxWatch yes(QMessageBox::Yes);
        QTest::mouseClick(twtest::StandardButton(&dialog, QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_TRUE(twtest::PumpUntil([&] { return yes.seen().shown; })) << "no question at the second OK";
        asked += yes.seen().shown;
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(asked, 2) << "asked again at the second OK";
    std::string quoted = "\"" + folder.File("bin/my tool") + "\"";
    EXPECT_EQ(app->m_types.GetDefinition(index)->m_openCommand.GetString(), quoted)
        << "a path with a blank is stored quoted";
    // The type was the last one added, so a count of index + 1 means no second type was made for
    // the extension.
    EXPECT_EQ(app->m_types.GetCount(), index + 1) << "changed in place";
}

// "Makefile" has no extension, so the association is made for the whole name and, with no type
// present for it, adds one.
TEST_F(OpenWith, AFileNameAssociationMakesANewType)
{
    app->m_global.SetText("Open With Program Title", "viewer");
    VString program;
    OpenWithDialog dialog(&program, L"Makefile");
    twtest::Later([&] {
        Child<QCheckBox>(&dialog, "pchkUseForFilename")->click();
        ClickLater(&dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    const VFileTypeDefinition* made = app->m_types.FindForFileName(L"Makefile");
    // The pointer is used on the next line, so a missing type must end the test here.
    ASSERT_NE(made, nullptr);
    // This path is stored without quotes, unlike that of "my tool".
    EXPECT_EQ(std::string(made->m_openCommand.GetString()), folder.File("bin/viewer"));
}

TEST_F(OpenWith, DISABLED_Screenshots)
{
    VString program;
    int32_t type = 0;
    // Passing a type pointer and mask 10 puts both transfer type buttons into the picture.
    OpenWithDialog dialog(&program, L"report.txt", &type, 10);
    dialog.show();
    twtest::UntilShown(&dialog);
    twtest::SaveScreenshot(&dialog, "open_with");
}

TEST(OpenWithScreens, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("OpenWith.DISABLED_Screenshots", {"open_with"});
}

}  // namespace
