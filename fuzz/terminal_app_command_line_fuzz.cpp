// A command line handed over by another instance: the datagram's list of
// arguments, then the terminal client's options read from it.
#include "config/model/global_config.h"
#include "foundation/containers/packet.h"
#include "halyard/app/term_command_line.h"

// Decodes the input as a forwarded argument list and stops there if that fails. Otherwise one item
// list goes first through the script-argument step and then, as that step leaves it, into the
// option parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VUnknownPointer<VPacket> packet(new VPacket(VByteRange{uint32_t(size), const_cast<uint8_t*>(data)}));
    std::vector<std::string> arguments;
    if (!Halyard::ReadForwardedArguments(*packet, arguments))
        return 0;
    Halyard::CommandLineItems items(arguments.begin(), arguments.end());
    std::string menu;
    std::vector<std::string> scriptArguments;
    VReportMessageParams report;
    Halyard::TakeScriptArguments(items, menu, scriptArguments, report);
    // Made on the first input that gets this far and never freed, so anything a parse changes in
    // it is still there for the next input.
    static GlobalConfig* global = new GlobalConfig(nullptr);
    Halyard::TermCommandLine line;
    line.SetMessageSink([](VReportMessageParams& message) { (void)message.GetText(); });
    bool firewall = false;
    std::string firewallName;
    std::vector<std::string> sessions, logs;
    line.Parse(items, global, firewall, firewallName, sessions, logs, "/start");
    line.BuildRelaunchArguments(global, {});
    return 0;
}
