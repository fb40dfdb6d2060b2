// The FTP engine's tests: a driver that makes one request on an engine with
// a recording sink and runs the event loop until its answer comes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../foundation/qt_test_loop.h"
#include "filesystems/ftp/ftp.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/resolver.h"
#include "recording_ftp_sink.h"

namespace ftptest {

inline void StartRuntime()
{
    twtest::QtApp();
    if (!GetDeferredProcedureDispatcher())
        CreateDeferredProcedureDispatcher();
    if (!GetProcessResolver())
        StartProcessResolver();
}

// One engine and its sink.
class Driver {
public:
    explicit Driver(IFtpSocketProvider* sockets = nullptr) : sink(new RecordingFtpSink), ftp(new FTP(sink, sockets)) {}
    ~Driver()
    {
        ftp->Close(0);
        twtest::UntilQueuedRan();  // what the close queued runs while the engine lives
    }

    // Runs the loop until `slot` has been called once more than before
    // `request` ran; the request's own answer must be kFtpPending.
    const Call* Do(const std::string& slot, const std::function<uint32_t()>& request, int timeoutMs = 15000)
    {
        size_t before = sink->Count(slot);
        uint32_t answer = request();
        EXPECT_EQ(answer, kFtpPending) << slot;
        if (answer != kFtpPending)
            return nullptr;
        if (!twtest::PumpUntil([&] { return sink->Count(slot) > before; }, timeoutMs)) {
            ADD_FAILURE() << "no " << slot << " call; log:\n" << sink->LogText();
            return nullptr;
        }
        return sink->Last(slot);
    }
    uint32_t Status(const std::string& slot, const std::function<uint32_t()>& request, int timeoutMs = 15000)
    {
        const Call* c = Do(slot, request, timeoutMs);
        return c ? c->status : 0xFFFFFFFFu;
    }

    // Reads the open download to its end.
    std::string ReadAll()
    {
        sink->received.clear();
        for (;;) {
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(65536));
            const Call* c = Do("DataRead", [&] { return ftp->Read(buffer); });
            if (!c || c->status != 0 || c->number == 0)
                break;
        }
        return sink->received;
    }
    // Writes all of `bytes` to the open upload.
    bool WriteAll(const std::string& bytes, size_t block = 65536)
    {
        for (size_t at = 0; at < bytes.size(); at += block) {
            std::string piece = bytes.substr(at, block);
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(piece.data(), uint32_t(piece.size())));
            uint32_t count = 0;
            const Call* c = Do("DataWritten", [&] { return ftp->Write(buffer, &count); });
            if (!c || c->status != 0 || c->number != piece.size())
                return false;
        }
        return true;
    }
    // Every listing line once the listing completed.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        std::string line;
        bool machine = false, utf8 = false;
        while (ftp->NextListingLine(line, machine, utf8) == 0)
            lines.push_back(line);
        return lines;
    }

    VUnknownPointer<RecordingFtpSink> sink;
    VUnknownPointer<FTP> ftp;
};

}  // namespace ftptest
