// The file client's "Sound" page of the global options: the play buttons
// following their edits, the checks of the four paths and their order, the
// chooser of an event's sound, and what the player is handed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "config/report_capture.h"
#include "foundation/base/platform_utils.h"
#include "options/global_options/global_options_support.h"
#include "options/global_options/sound_page.h"
#include "options/helpers/sound_player.h"
#include "sample_loader_support.h"

namespace {

using namespace twtest;

// Checks the Sound page in two ways: inside the full dialog for typing, playing and OK, and as a
// bare GlobalSoundPage for the choosers and the toolkit player. The SoundPage fixture makes real
// files in a scratch folder and puts RecordPlay in place of the process-wide sound player, so a
// click on a play button ends up as a path in Played(). Its destructor puts the former player
// back, which keeps the tests independent of each other.
const std::vector<QString> kSoundPath = {"File Transfer", "Sound"};
// kEdits, kPlays and kKeys run in parallel: index 0 is connect, 1 disconnect, 2 transfer and 3
// error. The tables in the tests use the same numbers, so the order must stay the same in all of
// them.
const char* const kEdits[] = {"peditConnectSound", "peditDisconnectSound", "peditTransferSound",
                              "peditErrorSound"};
const char* const kPlays[] = {"pbtnConnectSoundTest", "pbtnDisconnectSoundTest", "pbtnTransferSoundTest",
                              "pbtnErrorSoundTest"};
const char* const kKeys[] = {"Connect Sound File", "Disconnect Sound File", "Transfer Complete Sound File",
                             "Error Sound File"};

// RecordPlay is a plain function with no object behind it, so the paths go into this one static
// list. It outlives each fixture, and the constructor therefore clears it.
std::vector<std::string>& Played()
{
    static std::vector<std::string> played;
    return played;
}
void RecordPlay(const QString& path) { Played().push_back(path.toStdString()); }

// A short WAV header with no samples: the page never looks inside.
const char kWav[] = "RIFF$\0\0\0WAVEfmt \20\0\0\0\1\0\1\0\100\37\0\0\100\37\0\0\1\0\10\0data\0\0\0\0";

class SoundPage : public ::testing::Test {
protected:
    SoundPage()
    {
        // The length is passed explicitly because the header holds zero bytes, at which a plain C
        // string would end. The minus one drops the closing terminator.
        scratch.Write("ding.wav", std::string(kWav, sizeof kWav - 1));
        // The year is worked out once and used both for the file's name and for the expected
        // paths, so a typed %Y has a real file to expand to.
        year = QDateTime::currentDateTimeUtc().toString("yyyy").toStdString();
        scratch.Write("log-" + year + ".wav", std::string(kWav, sizeof kWav - 1));
        // A folder with a sound file's extension: the path exists and its name fits, so only a
        // check of what kind of entry it is can refuse it.
        mkdir(scratch.File("folder.wav").c_str(), 0755);
        Played().clear();
        saved_ = SetSoundPlayer(RecordPlay);
    }
    // Both settings live outside the fixture and would otherwise leak into later tests. The data
    // folder is reset after every test, though only the chooser test sets it.
    ~SoundPage() override
    {
        SetSoundPlayer(saved_);
        SetUserDataFolder(VString());
    }

    GlobalOptionsBed bed;
    TempDir scratch{"sound_page"};
    std::string year;

private:
    SoundPlayer saved_;
};

TEST_F(SoundPage, EachPlayButtonFollowsItsEditAndPlaysTheExpandedPath)
{
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
        Select(dialog, kSoundPath);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(kEdits[i]);
            auto* edit = Widget<QLineEdit>(dialog, kEdits[i]);
            auto* play = Widget<QToolButton>(dialog, kPlays[i]);
            EXPECT_FALSE(play->isEnabled()) << "empty at first";
            edit->setFocus();
            // Real key events take the edit from empty to one character and back, so the button
            // has to follow each single change of the text.
            QTest::keyClick(edit, Qt::Key_X);
            EXPECT_TRUE(play->isEnabled()) << "one character typed";
            QTest::keyClick(edit, Qt::Key_Backspace);
            EXPECT_FALSE(play->isEnabled()) << "emptied";
            Type(edit, scratch.path() + "/log-%Y.wav");
            // Emptied for each event, so the comparison below proves that one click plays exactly
            // one path.
            Played().clear();
            QTest::mouseClick(play, Qt::LeftButton);
            // With the year 2031, typing log-%Y.wav must hand log-2031.wav to the player: the
            // codes are expanded before the call.
            EXPECT_EQ(Played(), std::vector<std::string>{scratch.File("log-" + year + ".wav")});
        }
    });
}

TEST_F(SoundPage, PathsAreCheckedInPageOrderExpandedAndStoredAsTyped)
{
    const std::string dir = scratch.path();
    // In first_refusal_stops the second and third paths are both bad. Only index 1 is expected,
    // with a box and no report, which shows that checking goes in page order and ends at the first
    // refusal.
    struct {
        const char* name;
        std::vector<std::string> typed;   // connect, disconnect, transfer, error
        int refused;                      // -1: accepted
        bool box;                         // "Invalid sound file." (else a report)
    } cases[] = {
        {"all_empty", {"", "", "", ""}, -1, false},
        {"codes_expanded_stored_as_typed", {dir + "/log-%Y.wav", "", dir + "/ding.wav", ""}, -1, false},
        {"folder", {dir + "/folder.wav", "", "", ""}, 0, true},
        {"missing", {"", dir + "/none.wav", "", ""}, 1, true},
        {"codes_that_do_not_expand", {"", "", dir + "/%Q.wav", ""}, 2, false},
        {"error_invalid_others_valid", {dir + "/ding.wav", dir + "/ding.wav", dir + "/log-%Y.wav", dir + "/no.au"},
         3, true},
        {"first_refusal_stops", {"", dir + "/none.wav", dir + "/%Q.wav", ""}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's bed, so each row starts from a config of its own.
        GlobalOptionsBed bed;
        // A known old value in all four keys makes a partial write visible after a refusal, and
        // shows in the accepted rows that an empty edit replaces the old path.
        for (const char* key : kKeys)
            bed.Global().SetText(key, "/before.wav");
        std::vector<SeenBox> boxes;
        std::string focus, selected;
        ReportCapture reports;
        int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& dialog) {
            Select(dialog, kSoundPath);
            for (int i = 0; i < 4; ++i)
                Type(Widget<QLineEdit>(dialog, kEdits[i]), c.typed[size_t(i)]);
            // Set up before OK is pressed, so that it is there when the page puts up its box. The
            // boxes are copied out before it goes at the end of the lambda.
            MessageBoxWatch watch(QMessageBox::Ok);
            PressOk(dialog);
            Settle();
            boxes = watch.all();
            // No focus at all gives an empty name, which fails the comparison with the edit's name
            // instead of following a null pointer.
            focus = dialog.focusWidget() ? dialog.focusWidget()->objectName().toStdString() : "";
            // An accepted row has -1 here, which must not be used as an index into kEdits.
            if (c.refused >= 0)
                selected = Widget<QLineEdit>(dialog, kEdits[c.refused])->selectedText().toStdString();
        });
        if (c.refused < 0) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(boxes.empty());
            std::string file = bed.SaveAndRead();
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(bed.Global().GetText(kKeys[i]).GetString(), c.typed[size_t(i)]) << "as typed";
                if (!c.typed[size_t(i)].empty()) {
                    // The saved line has the form S:"Error Sound File V2"=/tmp/a.wav. The newline
                    // in the search text makes the whole value match, so a path with something
                    // added after it would not be found.
                    EXPECT_NE(file.find(std::string("S:\"") + kKeys[i] + " V2\"=" + c.typed[size_t(i)] + "\n"),
                              std::string::npos)
                        << file;
                }
            }
            continue;
        }
        EXPECT_EQ(result, 2) << "the page was kept, then cancelled";
        EXPECT_EQ(focus, kEdits[c.refused]);
        EXPECT_EQ(selected, c.typed[size_t(c.refused)]);
        if (c.box) {
            // The size is asserted because boxes[0] is read next; a failure here ends the whole
            // test, including the remaining rows.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].code, 0x6138007Eu);
            EXPECT_EQ(BoxText(boxes[0]), "Invalid sound file.");
            EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
            // A refusal is told in one way only: a row with a box has no report, and a row with a
            // report has no box.
            EXPECT_TRUE(reports.entries.empty());
        } else {
            EXPECT_TRUE(boxes.empty());
            ASSERT_EQ(reports.entries.size(), 1u);
            EXPECT_EQ(reports.entries[0].topic, 101);
        }
        for (const char* key : kKeys)
            EXPECT_EQ(bed.Global().GetText(key).GetString(), std::string("/before.wav")) << "none changes: " << key;
    }
}

TEST_F(SoundPage, TheBrowseIsTitledForItsEventAndKeepsCodesThatNameTheChoice)
{
    // The data folder is pointed at the scratch folder, since that is where the chooser should
    // start when the edit is empty.
    SetUserDataFolder(VString(scratch.path().c_str()));
    // In codes_kept the chosen file is the one that log-%Y.wav already expands to, so the text
    // with its code stays. In other_file_replaces ding.wav differs from that expansion, and the
    // plain path takes its place.
    struct {
        const char* name;
        int event;
        std::string before;
        std::string choose;   // empty: cancel
        std::string title;
        std::string folder;   // where the chooser starts
        std::string after;
    } cases[] = {
        {"empty_starts_in_data_folder", 2, "", scratch.File("ding.wav"), "Browse For Transfer Complete Sound File",
         scratch.path(), scratch.File("ding.wav")},
        {"codes_kept", 0, scratch.path() + "/log-%Y.wav", scratch.File("log-" + year + ".wav"),
         "Browse For Connect Sound File", scratch.path(), scratch.path() + "/log-%Y.wav"},
        {"other_file_replaces", 1, scratch.path() + "/log-%Y.wav", scratch.File("ding.wav"),
         "Browse For Disconnect Sound File", scratch.path(), scratch.File("ding.wav")},
        {"cancel_keeps", 3, scratch.path() + "/log-%Y.wav", "", "Browse For Error Sound File", scratch.path(),
         scratch.path() + "/log-%Y.wav"},
    };
    const char* const browses[] = {"pbtnConnectSoundBrowse", "pbtnDisconnectSoundBrowse", "pbtnTransferSoundBrowse",
                                   "pbtnErrorSoundBrowse"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Here the page is built by itself on a fresh config, with no dialog around it.
        GlobalConfig config(nullptr, kProductFileClient);
        GlobalSoundPage page(&config);
        page.show();
        auto* edit = Widget<QLineEdit>(page, kEdits[c.event]);
        Type(edit, c.before);
        std::string title, folder;
        QStringList filters;
        // Starts as the page, not null, so the null check below fails if no chooser was ever seen.
        QWidget* parent = &page;
        // In place before the click, because the chooser opens and closes while the click is being
        // handled and the results are read straight after it.
        ModalWatch watch([&](QDialog* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            if (!chooser)
                return;
            title = chooser->windowTitle().toStdString();
            folder = chooser->directory().absolutePath().toStdString();
            filters = chooser->nameFilters();
            parent = chooser->parentWidget();
            if (c.choose.empty()) {
                modal->reject();
                return;
            }
            chooser->selectFile(QString::fromStdString(c.choose));
            modal->accept();
        });
        QTest::mouseClick(Widget<QToolButton>(page, browses[c.event]), Qt::LeftButton);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(filters, (QStringList{"Sounds (*.wav *.au)", "All Files (*)"}));
        EXPECT_EQ(parent, nullptr) << "no parent window";
        EXPECT_EQ(edit->text().toStdString(), c.after);
        // The play button must also follow a text set by the chooser, not only one that was typed.
        EXPECT_EQ(Widget<QToolButton>(page, kPlays[c.event])->isEnabled(), !c.after.empty());
    }
}

TEST_F(SoundPage, PlayingWithTheToolkitPlayerAndNoAudioDeviceReturnsAtOnce)
{
    // Takes RecordPlay out for this test. The destructor still puts back the player that was there
    // before the fixture.
    SetSoundPlayer(nullptr);
    GlobalConfig config(nullptr, kProductFileClient);
    // Stored before the page is built, so the page shows the path from the start and its play
    // button can be clicked.
    config.SetText("Error Sound File", scratch.File("ding.wav").c_str());
    GlobalSoundPage page(&config);
    page.show();
    // Created before the click, so that a load started by the click is seen.
    twtest::SampleLoaderWatch loads;
    QTest::mouseClick(Widget<QToolButton>(page, "pbtnErrorSoundTest"), Qt::LeftButton);
    EXPECT_TRUE(loads.WaitForLoads());
    EXPECT_TRUE(Played().empty()) << "the seam is not in use";
    EXPECT_TRUE(page.isVisible());
}

}  // namespace
