// Host output through the Zmodem engine: headers, subpackets, file headers
// and cancels in any order, cut into passes at "\xff\xfe\xfd". Byte 0 picks
// the options (bit 0 CRC-32, bit 1 DEL left plain), whether the engine
// starts with a file to send (bit 2), whether the user cancels after the
// first pass (bit 3) and whether the timer runs after every pass (bit 4).
// What the engine holds unread stays bounded.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "transfer_passes.h"
#include "halyard/transfers/zmodem_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::string folder = fuzz::ScratchFolder();
    static const std::string upload = fuzz::WriteScratchFile("upload", reinterpret_cast<const uint8_t*>("12345"), 5);
    Halyard::ZmodemOptions options;
    options.downloadFolder = folder;
    options.crc32 = (data[0] & 1) != 0;
    options.encodeDel = (data[0] & 2) == 0;
    std::deque<std::string> uploads;
    if (data[0] & 4)
        uploads.push_back(upload);
    fuzz::CountingTransferHost host;
    Halyard::ZmodemTransfer transfer(&host, options, uploads);
    transfer.Start();
    const uint8_t flags = data[0];
    int passes = 0;
    fuzz::FeedPasses(transfer, data + 1, size - 1, 4 * Halyard::Zmodem::kMaxSubpacket + 64, [&] {
        if ((flags & 8) && ++passes == 1)
            transfer.Abort();
        if (flags & 16)
            transfer.OnTimer(Halyard::ZmodemTransfer::kTimeoutTimer);
    });
    transfer.OnTimer(Halyard::ZmodemTransfer::kTimeoutTimer);
    transfer.Abort();
    return 0;
}
