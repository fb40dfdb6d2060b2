// Host output through the Xmodem/Ymodem engine: blocks, block 0s, EOTs and
// cancels in any order, cut into passes at "\xff\xfe\xfd", with a timeout
// after each pass. Byte 0 picks Ymodem (bit 0), sending (bit 1) and 1K
// blocks (bit 2). What the engine leaves unread stays within one packet.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "halyard/streams/term_data_buffer.h"
#include "halyard/transfers/xymodem_transfer.h"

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
    static const std::string upload = fuzz::WriteScratchFile("upload", reinterpret_cast<const uint8_t*>("12345"), 5);
    bool ymodem = (data[0] & 1) != 0;
    Host host;
    Halyard::XYModemTransfer transfer(&host, ymodem ? "ymodem" : "xmodem", (data[0] & 4) != 0);
    transfer.Start();
    if (data[0] & 2) {
        if (ymodem)
            transfer.SendYmodem({upload, upload});
        else
            transfer.SendXmodem(upload);
    } else if (ymodem) {
        transfer.ReceiveYmodem(folder);
    } else {
        transfer.ReceiveXmodem(folder + "/xmodem");
    }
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
        if (!transfer.IsFinished() && buffer.Unread() > 0)
            std::abort();  // every pass takes all it is given
        transfer.OnTimer(Halyard::XYModemTransfer::kTimeoutTimer);
        if (end == std::string::npos)
            break;
        at = end + 3;
    }
    transfer.Abort();
    return 0;
}
