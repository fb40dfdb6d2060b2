// The connection setup an X client sends down a forwarded X11 channel:
// byte order, versions and the authorization name and cookie.
#include "fuzz_support.h"
#include "ssh/forwarding/x11_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SSH2::X11Channel::Setup setup;
    SSH2::X11Channel::ParseSetup(std::string(reinterpret_cast<const char*>(data), size), setup);
    return 0;
}
