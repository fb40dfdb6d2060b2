// The watched editors: a real editor (a script) gets the copy's path as one
// argument, each of its saves is uploaded once, its end is heard once, the
// upload option and the question decide, and a copy stamped in the future
// still counts its next save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "portage/documents/edit_watch.h"
#include "foundation/qt_test_loop.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// Starts an editor on a temporary copy and drives EditorWatch by hand with Poll, so each test
// decides when saves and ends are noticed. Hooks() ties the watch to the fixture: action and
// answer are read when the watch asks for them, and its questions, uploads and ends land in asked,
// uploads and ended. A watch made from these hooks must not outlive the fixture, because the hooks
// keep its address.
class EditWatchTest : public ::testing::Test {
protected:
    EditWatchTest()
    {
        twtest::App();
        // The script finds this path in its environment, so it must be set before Launch;
        // argv.saved and argv.go next to it are the signals used to step the script.
        setenv("TW_EDITOR_ARGV", dir.File("argv").c_str(), 1);
        remote = VUnknownPointer<FileAttributes>(new FileAttributes);
        remote->SetParentPath("/srv", -1);
        remote->SetName("notes.txt");
    }
    EditorWatch::Hooks Hooks()
    {
        EditorWatch::Hooks hooks;
        hooks.uploadAction = [this] { return action; };
        hooks.ask = [this](const WatchedEditor&) {
            asked++;
            return answer;
        };
        hooks.upload = [this](WatchedEditor& record) {
            // Reads the copy at the moment of upload, so a later edit cannot change the recorded
            // text.
            uploads.push_back(twtest::ReadFileContents(record.localPath));
        };
        hooks.ended = [this](WatchedEditor&) { ended++; };
        return hooks;
    }
    VString Editor() const
    {
        return VString((std::string(getenv("TW_SOURCE_DIR")) + "/tests/portage/documents/editor/test_editor.sh").c_str());
    }
    bool Exists(const std::string& path) const
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    twtest::TempDir dir{"editwatch"};
    VUnknownPointer<FileAttributes> remote;
    // 1 uploads without a question, 2 drops the save without one, and 0 leaves it to ask.
    int action = 1;
    bool answer = false;
    int asked = 0;
    int ended = 0;
    std::vector<std::string> uploads;
};

TEST_F(EditWatchTest, EachSaveOfARunningEditorIsUploadedOnceAndItsEndIsHeardOnce)
{
    // A name with a blank stays one argument.
    std::string copy = dir.Write("notes copy.txt", "downloaded\n", 0600);
    EditorWatch watch(Hooks());
    std::string error;
    ASSERT_TRUE(watch.Launch(Editor(), false, copy, 7, nullptr, remote.Get(), 2, error)) << error;
    EXPECT_EQ(watch.CountRunning(7), 1);

    ASSERT_TRUE(twtest::PumpUntil([&] { return Exists(dir.File("argv.saved")); }, 20000));
    EXPECT_EQ(twtest::ReadFileContents(dir.File("argv")), copy + "\n");
    // No save lies between these two polls, so the second must find nothing new.
    watch.Poll(true);
    watch.Poll(true);
    EXPECT_EQ(uploads, std::vector<std::string>{"downloaded\nfirst edit\n"}) << "one upload for one save";

    // Lets the waiting script go on to its second edit and its end.
    std::ofstream(dir.File("argv.go")).close();
    ASSERT_TRUE(twtest::PumpUntil(
        [&] {
            // No Poll(true) runs after the second edit, so Poll(false) itself has to upload that
            // last save when it hears the end.
            watch.Poll(false);
            return ended > 0;
        },
        20000));
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1], "downloaded\nfirst edit\nsecond edit\n");
    EXPECT_EQ(watch.CountRunning(7), 0);
    // Both kinds of poll must be harmless once the end was reported.
    watch.Poll(true);
    watch.Poll(false);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(uploads.size(), 2u);
    EXPECT_EQ(asked, 0);
}

TEST_F(EditWatchTest, TheOptionAndTheQuestionDecideAndAClosedWindowUploadsNothing)
{
    std::string copy = dir.Write("notes.txt", "v1\n", 0600);
    EditorWatch watch(Hooks());
    std::string error;
    ASSERT_TRUE(watch.Launch(VString("/bin/true"), false, copy, 7, nullptr, remote.Get(), 2, error)) << error;
    // UTIME_NOW sets the access time to now. The modification time starts five seconds ahead and
    // grows by one per step, so that every step looks like a new save even within one second.
    struct timespec later[2] = {{0, UTIME_NOW}, {time(nullptr) + 5, 0}};
    const struct {
        int action;
        bool answer;
        int asked;
        size_t uploads;
    } kSteps[] = {{2, true, 0, 0}, {0, false, 1, 0}, {0, true, 2, 1}, {1, false, 2, 2}};
    for (const auto& step : kSteps) {
        action = step.action;
        answer = step.answer;
        later[1].tv_sec++;
        utimensat(AT_FDCWD, copy.c_str(), later, 0);
        watch.Poll(true);
        EXPECT_EQ(asked, step.asked) << step.action;
        EXPECT_EQ(uploads.size(), step.uploads) << step.action;
    }
    watch.ForgetOwner(7);
    later[1].tv_sec++;
    utimensat(AT_FDCWD, copy.c_str(), later, 0);
    // With this option a save of a watched copy would be uploaded, so the unchanged count of 2
    // comes from the forgotten owner.
    action = 1;
    watch.Poll(true);
    EXPECT_EQ(uploads.size(), 2u);
    // An ended editor's record stays; at exit the records go.
    ASSERT_TRUE(twtest::PumpUntil([&] { return watch.CountRunning(0) == 0; }, 20000));
    watch.Poll(false);
    EXPECT_EQ(watch.Records().size(), 1u);
    watch.RemoveAll();
    EXPECT_TRUE(watch.Records().empty());
}

TEST_F(EditWatchTest, ACopyFromTheFutureCountsItsNextSaveAndAMissingCopyIsRefused)
{
    std::string copy = dir.Write("future.txt", "f\n", 0600);
    // The injected clock counts nanoseconds; the cast comes first to keep the product in 64 bits.
    int64_t now = int64_t(time(nullptr)) * 1000000000;
    struct timespec future[2] = {{0, UTIME_NOW}, {time(nullptr) + 3600, 0}};
    utimensat(AT_FDCWD, copy.c_str(), future, 0);
    EditorWatch watch(Hooks(), [&] { return now; });
    std::string error;
    ASSERT_TRUE(watch.Launch(VString("/bin/true"), false, copy, 7, nullptr, remote.Get(), 2, error)) << error;
    // The baseline is the clock and not the file's stamp an hour ahead. With that stamp as
    // baseline, the save one second from now would look older and be missed.
    EXPECT_EQ(watch.Records()[0]->lastSeen, now);
    // Saved again with the right clock: it is later than the baseline.
    struct timespec saved[2] = {{0, UTIME_NOW}, {time(nullptr) + 1, 0}};
    utimensat(AT_FDCWD, copy.c_str(), saved, 0);
    watch.Poll(true);
    EXPECT_EQ(uploads.size(), 1u);

    EXPECT_FALSE(watch.Launch(VString("/bin/true"), false, dir.File("gone.txt"), 7, nullptr, remote.Get(), 2, error));
    EXPECT_EQ(error, "Unexpected error: invalid local file path\n\n" + dir.File("gone.txt") + ".");
    // An editor that does not start.
    EXPECT_FALSE(watch.Launch(VString(dir.File("no-such-editor").c_str()), false, copy, 7, nullptr, remote.Get(), 2,
                              error));
    // Neither failed launch left a record; the one counted is the first editor's.
    EXPECT_EQ(watch.Records().size(), 1u);
    ASSERT_TRUE(twtest::PumpUntil(
        [&] {
            watch.Poll(false);
            return ended > 0;
        },
        20000));
}

}  // namespace
