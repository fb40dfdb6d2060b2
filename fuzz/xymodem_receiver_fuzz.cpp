// Host output through the Xmodem/Ymodem engine: blocks, block 0s, EOTs and
// cancels in any order, cut into passes at "\xff\xfe\xfd", with a timeout
// after each pass. Byte 0 picks Ymodem (bit 0), sending (bit 1) and 1K
// blocks (bit 2). What the engine leaves unread stays within one packet.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "transfer_passes.h"
#include "halyard/transfers/xymodem_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::string folder = fuzz::ScratchFolder();
    static const std::string upload = fuzz::WriteScratchFile("upload", reinterpret_cast<const uint8_t*>("12345"), 5);
    bool ymodem = (data[0] & 1) != 0;
    fuzz::CountingTransferHost host;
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
    fuzz::FeedPasses(transfer, data + 1, size - 1, 0, [&] { transfer.OnTimer(Halyard::XYModemTransfer::kTimeoutTimer); });
    transfer.Abort();
    return 0;
}
