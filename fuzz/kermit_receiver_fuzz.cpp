// Host output through the Kermit engine: packets of any form, length and
// check, cut into passes at "\xff\xfe\xfd", with a timeout after each pass.
// Byte 0 picks sending (bit 0) and text mode (bit 1). What the engine
// leaves unread stays within one packet.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "transfer_passes.h"
#include "halyard/transfers/kermit_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::string folder = fuzz::ScratchFolder();
    static const std::string upload = fuzz::WriteScratchFile("upload", reinterpret_cast<const uint8_t*>("12\n\n\n\n\n45"), 10);
    fuzz::CountingTransferHost host;
    Halyard::KermitTransfer transfer(&host, (data[0] & 2) != 0);
    transfer.Start();
    if (data[0] & 1)
        transfer.SendFiles({upload, folder, upload});
    else
        transfer.ReceiveFiles(folder);
    fuzz::FeedPasses(transfer, data + 1, size - 1, Halyard::Kermit::kMaxData + 16, [&] { transfer.OnTimer(Halyard::KermitTransfer::kTimeoutTimer); });
    transfer.Abort();
    return 0;
}
