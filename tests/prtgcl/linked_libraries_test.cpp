// The console tool maps no window, drawing or network library of the
// toolkit: each is megabytes resident in every copy, and it shows no window.
#include <gtest/gtest.h>

#include <string>

#include "support/process.h"

TEST(PrtgclLibraries, NoWindowDrawingOrNetworkLibraryIsLoaded)
{
    // The loader lists what it maps and runs nothing of the program.
    const twtest::ProcessResult result = twtest::RunProcess({TW_PRTGCL}, "", {{"LD_TRACE_LOADED_OBJECTS", "1"}});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    // Shared project libraries each link the toolkit parts any of their
    // programs use; only the static link shows what this program needs.
    if (result.output.find("libprtgcl_app.so") != std::string::npos)
        GTEST_SKIP() << "the project's libraries are shared objects in this build; a static build "
                        "(scripts/test --release) checks the console tool's own link";
    EXPECT_NE(result.output.find("libQt5Core.so"), std::string::npos) << result.output;
    for (const char* library : {"libQt5Widgets.so", "libQt5Gui.so", "libQt5Network.so", "libQt5PrintSupport.so"})
        EXPECT_EQ(result.output.find(library), std::string::npos) << library << " is loaded:\n" << result.output;
}
