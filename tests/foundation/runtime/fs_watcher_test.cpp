/*
 * Checks that VFileSystemWatcher refuses each watch and each removal with the same error code, and
 * that its sink hears nothing when the folder changes.
 */
#include "foundation/runtime/fs_watcher.h"

#include <gtest/gtest.h>

#include "foundation/runtime/dispatcher.h"
#include "foundation/qt_test_loop.h"
#include "support/temp_dir.h"

namespace {

class CountingSink : public VUnknown<IFileSystemWatcherSink> {
public:
    void OnFileSystemChange(int, intptr_t) override { calls++; }
    int calls = 0;
};

TEST(FileSystemWatcher, EveryWatchIsRefused)
{
    twtest::QtApp();
    twtest::TempDir dir("fswatch");
    VUnknownPointer<VMsgDeferredProcedureDispatcher> dispatcher(CreateMsgDeferredProcedureDispatcher(nullptr));
    ASSERT_NE(nullptr, dispatcher);
    VUnknownPointer<VFileSystemWatcher> watcher(new VFileSystemWatcher(dispatcher));
    VUnknownPointer<CountingSink> sink(new CountingSink);

    struct Case {
        const char* name;
        const char* path;
        IFileSystemWatcherSink* sink;
    };
    // The first case is complete and is refused just like those lacking a path or a sink.
    const Case cases[] = {
        {"folder and sink", dir.path().c_str(), sink},
        {"no path", nullptr, sink},
        {"no sink", dir.path().c_str(), nullptr},
    };
    for (const Case& c : cases) {
        VReportMessageParams error(0);
        // An arbitrary starting value, to show that a refused AddWatch leaves the caller's handle
        // alone.
        int handle = -7;
        EXPECT_FALSE(watcher->AddWatch(c.path, 1, c.sink, 42, &handle, &error)) << c.name;
        EXPECT_EQ(0xE10C0005u, error.GetCode()) << c.name;
        EXPECT_STREQ("The parameter is incorrect.\n", error.GetText()) << c.name;
        EXPECT_EQ(-7, handle) << c.name;
    }
    // No watch was ever added, so no handle can be valid, whatever its sign or size.
    for (int handle : {0, 1, -1, 1000}) {
        VReportMessageParams error(0);
        EXPECT_FALSE(watcher->RemoveWatch(handle, &error)) << handle;
        EXPECT_EQ(0xE10C0005u, error.GetCode()) << handle;
    }
    // A real change in the folder, followed by a turn of the loop, gives a notification the chance
    // to arrive before calls is checked.
    dir.Write("changed", "x");
    twtest::UntilQueuedRan();
    EXPECT_EQ(0, sink->calls);
    watcher->Close();
    watcher.Reset();
}

}  // namespace
