// Text typed into the main window's connect bar: whatever it says, the
// configuration folder, the log and the settings are never taken from it.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "portage/core/connect_bar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::Text(data, size);
    ConnectBarRequest request = ParseConnectBarText(text.c_str());
    if (request.kind != ConnectBarRequest::kRefused && request.text.IsEmpty() &&
        request.kind != ConnectBarRequest::kLocation)
        abort();
    // The same words with a folder switch in front are refused.
    ConnectBarRequest moved = ParseConnectBarText(("/F /tmp " + text).c_str());
    if (moved.kind != ConnectBarRequest::kRefused)
        abort();
    return 0;
}
