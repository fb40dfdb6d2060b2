// The console transfer tool.
#include <cstdlib>

#include "prtgcl/app/console_app.h"

int main(int argc, char** argv)
{
    // An existing value stays.
    setenv("LANG", "en_US.UTF-8", 0);
    ConsoleApp app(argc, argv);
    SetApp(&app);
    int status = app.Run();
    SetApp(nullptr);
    return status;
}
