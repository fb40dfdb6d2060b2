// Host output through the Kermit engine: packets of any form, length and
// check, cut into passes at "\xff\xfe\xfd", with a timeout after each pass.
// Byte 0 picks sending (bit 0) and text mode (bit 1). What the engine
// leaves unread stays within one packet.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "halyard/streams/term_data_buffer.h"
#include "halyard/transfers/kermit_transfer.h"

namespace {

class Host : public Halyard::ITransferHost {
public:
    void Send(const std::string& bytes) override { sent += bytes.size(); }
    void Show(const std::string&) override {}
    void Report(uint32_t, const std::string&) override {}
    size_t sent = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::string folder = fuzz::ScratchFolder();
    static const std::string upload = fuzz::WriteScratchFile("upload", reinterpret_cast<const uint8_t*>("12\n\n\n\n\n45"), 10);
    Host host;
    Halyard::KermitTransfer transfer(&host, (data[0] & 2) != 0);
    transfer.Start();
    if (data[0] & 1)
        transfer.SendFiles({upload, folder, upload});
    else
        transfer.ReceiveFiles(folder);
    Halyard::TermDataBuffer buffer;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    for (;;) {
        size_t end = rest.find("\xff\xfe\xfd", at);
        std::string part = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        buffer.Append(part.data(), static_cast<int>(part.size()));
        if (!transfer.IsFinished())
            transfer.ProcessReceived(buffer);
        transfer.OnCanSend();
        // Only a packet still arriving may stay unread.
        if (!transfer.IsFinished() && buffer.Unread() > Halyard::Kermit::kMaxData + 16)
            std::abort();
        transfer.OnTimer(Halyard::KermitTransfer::kTimeoutTimer);
        if (end == std::string::npos)
            break;
        at = end + 3;
    }
    transfer.Abort();
    return 0;
}
