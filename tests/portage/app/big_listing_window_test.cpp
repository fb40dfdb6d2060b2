// Big folders on sshd listed in Portage's session window as a user meets
// them: every entry shown once, in name order, with its size and date; and
// while a folder of 200,000 entries is read the window goes on answering,
// its status line counting what came so far.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QStatusBar>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "portage/documents/remote_document.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "window_user.h"

namespace {

using twtest::WindowUser;

// The column of each text in the session window's list.
const int kSizeColumn = 1;
const int kDateColumn = 3;

// Entry i: a name whose order is not its number's, a size of its own and
// a date a minute and a second apart from its neighbours.
std::string EntryName(int i)
{
    return (i % 3 == 0 ? "Entry-" : "entry-") + std::to_string(i) + ".txt";
}
off_t EntrySize(int i)
{
    return off_t(i) * 7;
}
time_t EntryTime(int i)
{
    return time_t(1600000000) + time_t(i) * 61;
}

// A folder of `count` entries in the password account's home: sparse files
// dated as above, or empty ones.
std::string MakeBigFolder(const twtest::SshdPeer& sshd, const std::string& name, int count, bool dated)
{
    twtest::TempDir scratch("big-listing");
    std::string remote = twtest::MakeAccountFolder(sshd, name, scratch, "placeholder", "");
    if (remote.empty())
        return remote;
    unlink((remote + "/placeholder").c_str());
    for (int i = 0; i < count; i++) {
        std::string path = remote + "/" + EntryName(i);
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0 || (dated && ftruncate(fd, EntrySize(i)) != 0)) {
            ADD_FAILURE() << "cannot make " << path;
            return std::string();
        }
        if (dated) {
            struct timespec times[2] = {{EntryTime(i), 0}, {EntryTime(i), 0}};
            futimens(fd, times);
        }
        close(fd);
    }
    EXPECT_EQ(twtest::RunProcess({"chown", "-R", sshd.user(), remote}).exitCode, 0);
    return remote;
}

// The address typed into the connect bar and the password into its prompt.
bool OpenFolder(WindowUser& user, const twtest::SshdPeer& sshd, const std::string& remote)
{
    user.Gui([] { GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true); });
    QLineEdit* bar = user.Gui([&] { return user.Main()->findChild<QLineEdit*>("quickConnectBar"); });
    if (bar == nullptr)
        return false;
    user.Type(bar, "sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + remote);
    user.Key(bar, Qt::Key_Return);
    return user.EnterPassword(sshd.password());
}

struct ListState {
    int rows = 0;           // without ".."
    bool busy = true;       // the listing still going
    std::string status;     // the session window's status line
};

ListState StateOf(WindowUser& user)
{
    return user.Gui([&] {
        ListState state;
        QWidget* session = user.Main()->findChild<QWidget*>("SessionExplorerFrame");
        auto* document = session ? session->findChild<RemoteDocument*>() : nullptr;
        QAbstractItemView* list = session ? session->findChild<QAbstractItemView*>("ExplorerListView") : nullptr;
        if (list && list->model())
            state.rows = std::max(0, list->model()->rowCount() - 1);
        state.busy = document == nullptr || document->GetOperation() != 0;
        auto* bar = session ? session->findChild<QStatusBar*>("ExplorerStatusBar") : nullptr;
        state.status = bar ? bar->currentMessage().toStdString() : std::string();
        return state;
    });
}

class BigListingOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!sshd.Start())
            TW_SKIP_WITHOUT_PEER(sshd.why());
        if (sshd.password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
    }
    void TearDown() override
    {
        if (!remote.empty())
            twtest::RunProcess({"rm", "-rf", remote});
    }
    twtest::SshdPeer sshd;
    std::string remote;
};

TEST_F(BigListingOnX, DISABLED_EveryEntryShownOnceInOrderWithItsSizeAndDate)
{
    const int count = 20000;
    remote = MakeBigFolder(sshd, "big-listing-" + std::to_string(getpid()), count, true);
    ASSERT_FALSE(remote.empty());
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        names.push_back(EntryName(i));
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    twtest::PortageRun run;
    int status = run.Run([&](WindowUser& user) {
        ASSERT_TRUE(OpenFolder(user, sshd, remote));
        ASSERT_TRUE(user.WaitFor([&] {
            ListState state = StateOf(user);
            return !state.busy && state.rows >= count;
        }, 600000)) << StateOf(user).status;
        QWidget* session = user.SessionWindow();
        QAbstractItemView* list = user.FileList(session);
        ASSERT_NE(list, nullptr);
        user.Shot(user.Main(), "big_listing_shown");
        struct Row {
            std::string name, size, date;
        };
        std::vector<Row> rows = user.Gui([&] {
            std::vector<Row> all;
            QAbstractItemModel* model = list->model();
            for (int r = 1; r < model->rowCount(); r++) {
                auto text = [&](int column) { return model->index(r, column).data().toString().toStdString(); };
                all.push_back({text(0), text(kSizeColumn), text(kDateColumn)});
            }
            return all;
        });
        ASSERT_EQ(rows.size(), size_t(count)) << "each entry once";
        std::vector<std::string> shown;
        for (const Row& row : rows)
            shown.push_back(row.name);
        EXPECT_EQ(shown, sorted);
        EXPECT_EQ(StateOf(user).status, std::to_string(count) + " entries");
        // Every row's size and date are its own entry's: the first, the
        // last and some in between.
        for (int i : {0, 1, 2, 999, 12345, count - 1}) {
            auto at = std::find(shown.begin(), shown.end(), EntryName(i));
            ASSERT_NE(at, shown.end()) << EntryName(i);
            const Row& row = rows[size_t(at - shown.begin())];
            std::string digits;
            for (char c : row.size)
                if (isdigit(static_cast<unsigned char>(c)))
                    digits += c;
            EXPECT_EQ(digits, std::to_string(EntrySize(i))) << row.name << ": " << row.size;
            // The list's short form of the local time, to the minute.
            time_t when = EntryTime(i);
            struct tm local;
            localtime_r(&when, &local);
            char date[32];
            strftime(date, sizeof date, "%m/%d/%y %H:%M", &local);
            EXPECT_EQ(row.date, date) << row.name;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST_F(BigListingOnX, DISABLED_TheWindowAnswersAndCountsWhileItReads)
{
    const int count = 200000;
    remote = MakeBigFolder(sshd, "huge-listing-" + std::to_string(getpid()), count, false);
    ASSERT_FALSE(remote.empty());
    twtest::PortageRun run;
    int status = run.Run([&](WindowUser& user) {
        ASSERT_TRUE(OpenFolder(user, sshd, remote));
        // Each look is an event the window's thread must take while the
        // listing goes on: some of them see part of the folder, the
        // status line counting it.
        std::set<std::string> counts;
        ListState state;
        bool shotTaken = false;
        ASSERT_TRUE(user.WaitFor([&] {
            state = StateOf(user);
            if (state.busy && state.rows > 0 && state.rows < count &&
                state.status.find(" entries retrieved ...") != std::string::npos) {
                counts.insert(state.status);
                if (!shotTaken) {
                    user.Shot(user.Main(), "big_listing_reading");
                    shotTaken = true;
                }
            }
            return !state.busy && state.rows >= count;
        }, 900000)) << state.status;
        EXPECT_GE(counts.size(), 2u) << "the count went on while reading";
        EXPECT_EQ(state.rows, count);
        EXPECT_EQ(state.status, std::to_string(count) + " entries");
    });
    EXPECT_EQ(status, 0);
}

TEST(BigListing, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("BigListingOnX.DISABLED_*", {"big_listing_shown", "big_listing_reading"});
}

}  // namespace
