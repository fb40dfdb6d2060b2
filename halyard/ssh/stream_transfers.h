// The file commands of an SSH terminal session: "sftp-download" and
// "sftp-upload" move files over the session's own connection, through its
// shared SFTP channel, the SFTP tab's file systems, transfer queue, file
// transfers and folder scanners. Results are lines in the terminal; a name
// that cannot be moved sends "F" to the host. Used on the user-interface
// thread only; the channel's news is brought there first.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "filesystems/remote_file_system.h"
#include "filesystems/sftp_channel.h"
#include "foundation/text/vstring.h"
#include "halyard/sftp/transfer_queue.h"

class SSH2Config;

namespace Halyard {

class Connection;

namespace Interface {
class StreamTransfers : public SSH2::ISftpChannelSink, public ITransferOperationSink {};
}  // namespace Interface

class StreamTransfers : public VUnknown<Interface::StreamTransfers>, public ITransferQueueSink {
public:
    // What the commands need of their stream.
    struct Host {
        // One line for the terminal (no line end).
        std::function<void(const char* line)> show;
        // The failure byte to the host.
        std::function<void()> sendFailure;
        // The folder (download) or the file or folder (upload) the user
        // picks, starting at `start`; false when cancelled.
        std::function<bool(bool upload, const VString& start, VString& picked)> choose;
    };

    explicit StreamTransfers(Host host);
    ~StreamTransfers() override;
    StreamTransfers(const StreamTransfers&) = delete;
    StreamTransfers& operator=(const StreamTransfers&) = delete;

    // Runs one command line. 0 once started, else the code of the line shown.
    uint32_t Execute(const VString& line, Connection* connection, SSH2Config* config);
    // Cancels what is queued and lets go of the SFTP side; a later command
    // prepares it again. `forGood`: the stream is ending, nothing is shown.
    void CloseSide(bool forGood);

    // The command words: space and tab split them, quotes group them.
    static std::vector<VString> SplitWords(const VString& line);
    // The line shown when a transfer of `bytes` ended after `microseconds`.
    static VString TransferLine(const VString& name, uint64_t bytes, uint64_t microseconds);

    // SSH2::ISftpChannelSink (network thread)
    void OnReady() override;
    void OnError(IReportMessageParams* report) override;
    void OnClosed(SSH2::SftpChannel* channel, IReportMessageParams* report) override;
    void OnErrorText(const char*) override {}

    // ITransferOperationSink
    void OnComplete(ITransferOperation* operation) override;
    void OnProgress(ITransferOperation*, uint64_t, uint64_t) override {}
    void OnWarning(ITransferOperation* operation, IReportMessageParams* message) override;
    void OnFailed(ITransferOperation* operation, IReportMessageParams* error) override;
    void OnCancelled(ITransferOperation*) override {}

    // ITransferQueueSink
    void OnQueueIdle() override {}
    void OnOperationStarting(ITransferOperation* operation) override;

private:
    struct Item;

    bool Prepare(Connection* connection);
    void BecomeReady();
    // Runs now when the channel is usable, else once it is.
    void WhenReady(std::function<void()> work);
    void StatItem(std::shared_ptr<Item> item);
    void OnItemStat(const std::shared_ptr<Item>& item, IReportMessageParams* error,
                    const SSH2::SftpAttributes* attributes);
    void Fail(const char* text);
    void Show(uint32_t code, const VString& insert);
    void NewQueue();
    // The channel failed or closed: its reason is shown and the side closes.
    void PostChannelEnd(IReportMessageParams* report);

    Host m_host;
    VUnknownPointer<SSH2Config> m_config;
    VUnknownPointer<SSH2::SftpChannel> m_channel;
    VUnknownPointer<IFileSystem> m_remote;
    VUnknownPointer<IFileSystem> m_local;
    VUnknownPointer<TransferQueue> m_queue;
    bool m_ready;
    bool m_ending;
    std::vector<std::function<void()>> m_waiting;
    VString m_remembered;
    uint64_t m_itemStart;  // microseconds of the steady clock
    VString m_itemName;
    // Cleared when the side closes: channel news posted before is dropped.
    std::shared_ptr<bool> m_alive;
};

}  // namespace Halyard
