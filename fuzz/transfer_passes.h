// What the terminal transfer engines' targets share: a session side that
// only counts, and the input cut into receive passes at "\xff\xfe\xfd".
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "halyard/streams/term_data_buffer.h"
#include "halyard/transfers/transfer_host.h"

namespace fuzz {

class CountingTransferHost : public Halyard::ITransferHost {
public:
    void Send(const std::string& bytes) override { sent += bytes.size(); }
    void Show(const std::string&) override {}
    void Report(uint32_t, const std::string&) override {}
    size_t sent = 0;
};

// Feeds each pass to the engine; aborts when an unfinished engine leaves
// more than `mostUnread` bytes unread. `afterPass` runs after each.
template <class Transfer, class AfterPass>
void FeedPasses(Transfer& transfer, const uint8_t* data, size_t size, int mostUnread, AfterPass afterPass)
{
    Halyard::TermDataBuffer buffer;
    std::string rest(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (;;) {
        size_t end = rest.find("\xff\xfe\xfd", at);
        std::string part = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        buffer.Append(part.data(), static_cast<int>(part.size()));
        if (!transfer.IsFinished())
            transfer.ProcessReceived(buffer);
        transfer.OnCanSend();
        if (!transfer.IsFinished() && buffer.Unread() > mostUnread)
            std::abort();
        afterPass();
        if (end == std::string::npos)
            break;
        at = end + 3;
    }
}

}  // namespace fuzz
