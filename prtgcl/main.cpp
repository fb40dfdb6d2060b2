// The console transfer tool.
#include <cstdlib>

#include "config/model/config_library_setup.h"
#include "foundation/text/utf8_locale_codec.h"
#include "portage/core/process_marker.h"
#include "prtgcl/app/console_app.h"

int main(int argc, char** argv)
{
    StampProcessMarker(kConsoleToolMarkerId);
    // An existing value stays.
    setenv("LANG", "en_US.UTF-8", 0);
    UseOwnCodecForUtf8Locale();
    ConsoleApp app(argc, argv);
    KeepAsciiLocaleAsUtf8();
    SetApp(&app);
    InitConfigLibrary(1);
    int status = app.Run();
    // The app is a local of this function, so what SetApp recorded is cleared while the object
    // still exists; the status is already saved by then.
    SetApp(nullptr);
    return status;
}
