// An IFile over bytes in memory whose requests wait until the test
// completes them, in any order, in part, or with a chosen status; and an
// IStreamFileSink that records what reaches it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "filesystems/remote_file_system.h"
#include "filesystems/stream_file.h"

namespace twtest {

class MemoryFile : public VUnknown<IFile> {
public:
    struct Op {
        char kind;   // 'r' read, 'w' write, 'c' close
        uintptr_t cookie;
        VUnknownPointer<IBuffer> buffer;
        uint64_t offset;
        uint32_t length;
    };

    std::string data;
    std::deque<Op> ops;
    bool autoComplete = false;   // complete every request as it arrives
    bool failWithoutBuffer = false;   // a failed read answers with no buffer
    VUnknownPointer<IFileSink> sink;

    void SetSink(IFileSink* s) override
    {
        if (s)
            s->AddRef();
        sink = s;
    }
    void Open(const char*, uint32_t, int, const SSH2::SftpAttributes&, uintptr_t cookie) override
    {
        sink->OnOpen(this, cookie, nullptr);
    }
    void Read(uintptr_t cookie, IBuffer* buffer, uint64_t offset, uint32_t length) override
    {
        buffer->AddRef();
        ops.push_back(Op{'r', cookie, VUnknownPointer<IBuffer>(buffer), offset, length});
        if (autoComplete)
            Complete(ops.size() - 1);
    }
    void Write(uintptr_t cookie, IBuffer* buffer, uint64_t offset) override
    {
        buffer->AddRef();
        ops.push_back(Op{'w', cookie, VUnknownPointer<IBuffer>(buffer), offset, buffer->GetDataLength()});
        if (autoComplete)
            Complete(ops.size() - 1);
    }
    void FStat(uint32_t, uintptr_t cookie) override { sink->OnFStat(this, cookie, nullptr, nullptr); }
    void FSetStat(const SSH2::SftpAttributes&, uintptr_t cookie) override { sink->OnFSetStat(this, cookie, nullptr); }
    void RequestReceipt(uintptr_t cookie, const char*, unsigned char) override
    {
        sink->OnRequestReceipt(this, cookie, nullptr, nullptr);
    }
    void SendReceipt(uintptr_t cookie, const VString&) override { sink->OnSendReceipt(this, cookie, nullptr); }
    void Close(uintptr_t cookie) override
    {
        open = false;
        ops.push_back(Op{'c', cookie, VUnknownPointer<IBuffer>(), 0, 0});
        if (autoComplete)
            Complete(ops.size() - 1);
    }
    bool IsOpen() override { return open; }
    void SetExpectedSize(uint64_t) override {}

    // Index of the first waiting request of a kind, or -1.
    int Find(char kind) const
    {
        for (size_t i = 0; i < ops.size(); i++)
            if (ops[i].kind == kind)
                return int(i);
        return -1;
    }

    // Completes request `index`: at most `limit` bytes (-1: all), or with
    // `code` as a failure. A read at or past the end reports end of file.
    void Complete(size_t index, int64_t limit = -1, uint32_t code = 0)
    {
        Op op = ops[index];
        ops.erase(ops.begin() + long(index));
        VUnknownPointer<IFileSink> s = sink;
        if (op.kind == 'c') {
            s->OnClose(this, op.cookie, nullptr);
            return;
        }
        if (code) {
            VReportMessageParams status(code);
            if (op.kind == 'r')
                s->OnRead(this, op.cookie, &status, failWithoutBuffer ? nullptr : op.buffer.Get());
            else
                s->OnWrite(this, op.cookie, &status, op.buffer, 0);
            return;
        }
        uint64_t n = op.length;
        if (limit >= 0 && uint64_t(limit) < n)
            n = uint64_t(limit);
        if (op.kind == 'r') {
            if (op.offset >= data.size() && op.length != 0) {
                VReportMessageParams eof(kFsErrEndOfFile);
                s->OnRead(this, op.cookie, &eof, op.buffer);
                return;
            }
            if (op.offset + n > data.size())
                n = data.size() - op.offset;
            op.buffer->SetDataLength(0);
            op.buffer->Append(data.data() + op.offset, uint32_t(n), 0);
            s->OnRead(this, op.cookie, nullptr, op.buffer);
        } else {
            if (data.size() < op.offset + n)
                data.resize(op.offset + n);
            data.replace(op.offset, n, reinterpret_cast<const char*>(op.buffer->GetData()), n);
            s->OnWrite(this, op.cookie, nullptr, op.buffer, int(n));
        }
    }

    // Drops the sink reference that closes the stream-file cycle.
    void Detach() { sink.Reset(); }

private:
    bool open = true;
};

// Records every completion in order.
class RecordingStreamSink : public VUnknown<IStreamFileSink> {
public:
    struct Event {
        char kind;   // 'o' open, 'r' read, 'w' write, 'c' close, 's' fstat, 'S' fsetstat, 'q'/'Q' receipts
        uintptr_t cookie;
        uint32_t code;   // 0 for success or no status
        std::string data;
        uint32_t written;
        std::string text = std::string();   // the report, on one line
    };
    std::vector<Event> events;

    void Push(Event e, IReportMessageParams* s)
    {
        if (s)
            e.text = s->GetOneLineTextTrimmed();
        events.push_back(e);
    }

    static uint32_t Code(IReportMessageParams* s) { return s ? s->GetCode() : 0; }

    void OnOpen(IStreamFile*, uintptr_t cookie, IReportMessageParams* s) override
    {
        Push({'o', cookie, Code(s), "", 0}, s);
    }
    void OnRead(IStreamFile*, uintptr_t cookie, IReportMessageParams* s, IBuffer* b) override
    {
        std::string bytes;
        if (b)
            bytes.assign(reinterpret_cast<const char*>(b->GetData()), b->GetDataLength());
        Push({'r', cookie, Code(s), bytes, 0}, s);
    }
    void OnWrite(IStreamFile*, uintptr_t cookie, IReportMessageParams* s, IBuffer*, uint32_t written) override
    {
        Push({'w', cookie, Code(s), "", written}, s);
    }
    void OnFStat(IStreamFile*, uintptr_t cookie, IReportMessageParams* s, const SSH2::SftpAttributes*) override
    {
        Push({'s', cookie, Code(s), "", 0}, s);
    }
    void OnFSetStat(IStreamFile*, uintptr_t cookie, IReportMessageParams* s) override
    {
        Push({'S', cookie, Code(s), "", 0}, s);
    }
    void OnRequestReceipt(IStreamFile*, uintptr_t cookie, IReportMessageParams* s, IPacket*) override
    {
        Push({'q', cookie, Code(s), "", 0}, s);
    }
    void OnSendReceipt(IStreamFile*, uintptr_t cookie, IReportMessageParams* s) override
    {
        Push({'Q', cookie, Code(s), "", 0}, s);
    }
    void OnClose(IStreamFile*, uintptr_t cookie, IReportMessageParams* s) override
    {
        Push({'c', cookie, Code(s), "", 0}, s);
    }
};

inline std::string Pattern(size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        s[i] = char(x >> 16);
    }
    return s;
}

}  // namespace twtest
