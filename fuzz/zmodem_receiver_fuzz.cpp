// Host output through the Zmodem engine: headers, subpackets, file headers
// and cancels in any order, cut into passes at "\xff\xfe\xfd". Byte 0 picks
// the options (bit 0 CRC-32, bit 1 DEL left plain) and whether the engine
// starts with a file to send (bit 2). What the engine holds unread stays
// bounded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "halyard/streams/term_data_buffer.h"
#include "halyard/transfers/zmodem_transfer.h"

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
    Halyard::ZmodemOptions options;
    options.downloadFolder = folder;
    options.crc32 = (data[0] & 1) != 0;
    options.encodeDel = (data[0] & 2) == 0;
    std::deque<std::string> uploads;
    if (data[0] & 4)
        uploads.push_back(upload);
    Host host;
    Halyard::ZmodemTransfer transfer(&host, options, uploads);
    transfer.Start();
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
        // Only a header or subpacket still arriving may stay unread.
        if (!transfer.IsFinished() && buffer.Unread() > 4 * Halyard::Zmodem::kMaxSubpacket + 64)
            std::abort();
        if (end == std::string::npos)
            break;
        at = end + 3;
    }
    transfer.OnTimer(Halyard::ZmodemTransfer::kTimeoutTimer);
    transfer.Abort();
    return 0;
}
