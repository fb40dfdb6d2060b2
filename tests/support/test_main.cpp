// main() of every test program: the environment tests rely on, whether run
// by ctest or by hand.
#include <gtest/gtest.h>

#include <cstdlib>

extern "C" {
// Leaks of system libraries that Qt loads and keeps until exit; they have no
// symbols, so they are matched by library name.
const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           // MIT krb5 keeps the principal of a refused acceptor name.
           "leak:krb5_build_principal_alloc_va\n";
}

#if defined(__SANITIZE_THREAD__)
// The suppressions file is found from any working folder; TSAN_OPTIONS given
// at run time still add to or override it.
const char* __tsan_default_options()
{
    return "suppressions=" TW_SOURCE_DIR "/tests/support/tsan.supp";
}
#endif
}

int main(int argc, char** argv)
{
    setenv("TW_SOURCE_DIR", TW_SOURCE_DIR, 0);
    setenv("TW_BINARY_DIR", TW_BINARY_DIR, 0);
    // No display here: widgets render offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
