// main() of every test program: the environment tests rely on, whether run
// by ctest or by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/files/user_data_dirs.h"
#include "support/temp_dir.h"

extern "C" {
// Leaks of system libraries that Qt loads and keeps until exit; they have no
// symbols, so they are matched by library name.
const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           // MIT krb5 keeps the principal of a refused acceptor name.
           "leak:krb5_build_principal_alloc_va\n"
           // glibc's resolver keeps a reply buffer of a lookup that timed out
           // on a busy machine; it is its own, not reachable from our code.
           "leak:__res_context_send\n"
           // The embedded Python interpreter keeps its allocations to the end.
           "leak:libpython3\n";
}

#if defined(__SANITIZE_THREAD__)
// The suppressions file is found from any working folder; TSAN_OPTIONS given
// at run time still add to or override it. The longest history keeps the
// earlier access's stack of a busy poster, so that a suppression can match it.
const char* __tsan_default_options()
{
    return "suppressions=" TW_SOURCE_DIR "/tests/support/tsan.supp history_size=7";
}
#endif
}

int main(int argc, char** argv)
{
    setenv("TW_SOURCE_DIR", TW_SOURCE_DIR, 0);
    setenv("TW_BINARY_DIR", TW_BINARY_DIR, 0);
    // No display here: widgets render offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Test programs run side by side under one home, where one's announcement
    // of changed options would have another's windows reload theirs from
    // their folder: each program keeps a messages folder of its own. Nor do
    // the cores, locks and folders of its applications go among the user's.
    // Named by the process, so that the folders of programs that could not
    // remove theirs (killed, or another user by then) go at a later start.
    const char* temp = getenv("TMPDIR");
    const auto ownFolder = [temp](const std::string& prefix) {
        twtest::RemoveStaleRunFolders(temp && *temp ? temp : "/tmp", prefix);
        return VString(twtest::ProgramTempDir(prefix + std::to_string(getpid()) + "-").path().c_str());
    };
    SetMessagesFolderOverride(ownFolder("tw-messages-"));
    SetApplicationDataFolderOverride(ownFolder("tw-appdata-"));
    // A home of its own, which every program a test starts inherits: keys,
    // host-key files and configuration folders written by default go there,
    // never among the user's.
    const std::string home = ownFolder("tw-home-").GetString();
    setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        unsetenv(name);
#if defined(__SANITIZE_THREAD__)
    // The programs a test starts (prtgcl, the windows' own runs) carry the
    // same suppressions of the uninstrumented toolkit's locks.
    setenv("TSAN_OPTIONS", __tsan_default_options(), 0);
#endif
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // Dumps at high debug levels open the product's trace file in the shared
    // temporary folder, which no test option can move; this run's goes.
    std::string trace = twtest::OwnTraceFile();
    if (!trace.empty())
        unlink(trace.c_str());
    return result;
}
