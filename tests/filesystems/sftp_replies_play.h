// Plays an SFTP server's side of a session from one block of bytes, as the
// sftp_replies fuzz target and the replay of its regression inputs do: the
// VERSION reply with its extensions, then replies to a fixed set of
// requests. The first byte picks the version the client prefers; then each
// reply is a 2-byte length and its bytes. A reply's request id is replaced
// by the id of a request sent, so that replies reach their handlers.
#pragma once

#include <cstdint>
#include <vector>

#include "filesystems/sftp_attributes.h"
#include "filesystems/sftp_channel.h"
#include "fuzz/framed_messages.h"
#include "sftp_test_link.h"
#include "ssh/transport/ssh_packet.h"

namespace twtest {

// The reply's id becomes that of the index-th request sent (INIT, which
// carries a version, is not one).
inline void DeliverReplyTo(MemoryLink& link, const uint8_t* reply, size_t length, size_t index)
{
    std::string bytes(reinterpret_cast<const char*>(reply), length);
    std::vector<const std::string*> requests;
    for (const std::string& sent : link.sent)
        if (sent.size() >= 9 && sent[4] != 1)
            requests.push_back(&sent);
    if (index > 0 && length >= 5 && !requests.empty())
        bytes.replace(1, 4, requests[(index - 1) % requests.size()]->substr(5, 4));
    link.Deliver(bytes);
}

inline void SendRepliedRequests(SSH2::SftpChannel* channel, IUnknown* sink, VArray<SSH2::SftpVolumeInfo>* volumes)
{
    SSH2::SftpAttributes attributes(channel->GetVersion());
    attributes.SetPermissions(0644);
    channel->RealPath(".", nullptr, SSH2::SftpChannel::kRealPathStatIf, sink, 1);
    channel->Stat("/a", 0xFFFFFFFF, sink, 2);
    channel->LStat("/a", 0xFFFFFFFF, sink, 3);
    channel->OpenFile("/a", 1, &attributes, sink, 4);
    channel->OpenDirectory("/d", sink, 5);
    channel->ReadLink("/l", sink, 6);
    channel->GetSpaceAvailable("/", sink, 7);
    channel->GetVolumeInformation("/", volumes, sink, 8);
    channel->CheckFileName("/a", "md5,sha1", 0, 0, 0, sink, 9);
    channel->Remove("/r", sink, 10);
    // A folder check whose REALPATH goes with its STAT: either may be answered first.
    channel->RealPath("/f", nullptr,
                      SSH2::SftpChannel::kRealPathStatAlways | SSH2::SftpChannel::kRealPathFolderExpected, sink, 11);
}

// Every result the channel delivered, handles dropped.
inline std::vector<SftpResult> PlaySftpReplies(const uint8_t* data, size_t size)
{
    std::vector<SftpResult> results;
    if (size < 1)
        return results;
    static const char* const versions[] = {"3", "4", "5", "6"};
    SSH2::SftpChannel* channel = new SSH2::SftpChannel(nullptr, nullptr);
    channel->SetPreferredVersion(versions[data[0] % 4]);
    RecordingSink* sink = new RecordingSink;
    IUnknown* sinkUnknown = static_cast<SSH2::ISftpChannelSink*>(sink);
    channel->AddSink(sink);
    MemoryLink* link = new MemoryLink(channel);
    channel->Attach(link);
    VArray<SSH2::SftpVolumeInfo> volumes;

    bool requested = false;
    size_t handlesUsed = 0;
    size_t index = 0;
    fuzz::Messages(data + 1, size - 1, [&](const uint8_t* reply, size_t length) {
        if (link->closed)
            return;
        DeliverReplyTo(*link, reply, length, index++);
        if (!requested && channel->IsReady()) {
            requested = true;
            SendRepliedRequests(channel, sinkUnknown, &volumes);
        }
        // Handles the server gave: read them as a client would.
        for (; handlesUsed < sink->results.size(); handlesUsed++) {
            SSH2::SftpHandle* handle = sink->results[handlesUsed].handle;
            if (!handle)
                continue;
            channel->Read(handle, 0, 4096, sinkUnknown, 20);
            channel->ReadDirectory(handle, sinkUnknown, 21);
            channel->FStat(handle, 0xFFFFFFFF, sinkUnknown, 22);
        }
    });
    channel->Close(true);
    channel->RemoveSink(sink);
    sink->DropHandles();
    results = sink->results;
    sink->Release();
    channel->Release();
    link->Release();
    return results;
}

}  // namespace twtest
