/*
 * Runs the terminal's upload and download commands over an SFTP channel of the session's
 * connection. Execute checks the words, gets the channel, asks for a local path and stats each
 * named item; the answer's type decides whether a single file operation or a folder scan joins the
 * queue. The queue starts held and stats wait in a list until the channel is ready. Channel events
 * are posted to the deferred dispatcher with a shared flag that CloseSide turns false, so events
 * of a closed side are ignored. Text and failures leave only through the Host callbacks.
 */
#include "halyard/ssh/stream_transfers.h"

#include <chrono>
#include <string>

#include "connection/session/connection.h"
#include "foundation/runtime/deferred_call.h"
#include "filesystems/sftp_file_system.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/text/tokenize.h"
#include "halyard/sftp/file_transfer_operation.h"
#include "halyard/sftp/local_file_system.h"
#include "halyard/sftp/scanner.h"
#include "halyard/sftp/sftp_codes.h"
#include "halyard/sftp/sftp_engine_sinks.h"
#include "halyard/sftp/transfer_statistics.h"
#include "protocols/ssh2/ssh2_config.h"

namespace Halyard {

namespace {

const uint32_t kErrTooFewArguments = 0xE1060002;  // "%1: too few arguments."
const uint32_t kErrUnknownCommand = 0xE1060003;   // "%1: unknown command."
const uint32_t kMsgTransferStarts = 0xE1060004;   // "Downloading %4 from %1"
const uint32_t kErrCanceledByUser = 0xE1060005;   // "%1: canceled by user."
const uint32_t kMsgTransferred = 0x61060006;      // "%1: %2 bytes transferred in %3 seconds (%4 %5/s)"
// Execute also returns this when Prepare fails, since Fail has already reported that case.
const uint32_t kStarted = 0xE10C000A;
const char kSftpLine[] = "[SFTP] : ";

// The steady clock never runs backwards, so a change of the system time cannot distort a measured
// duration.
uint64_t NowMicroseconds()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// "/srv/a.txt" gives "a.txt", a path without a slash comes back whole, and "/srv/" gives an empty
// name.
VString LastName(const VString& path)
{
    int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

}  // namespace

// One thing to move, shared by the waiting work and the stat callback so that it lives until the
// answer arrives.
struct StreamTransfers::Item {
    VString base;         // the folder the name is in; empty for an upload
    VString name;         // a name in it, or the picked path
    VString destination;  // the folder it goes into
    // Picks the direction: the source is the remote side when true, the local side when false.
    bool download;
};

StreamTransfers::StreamTransfers(Host host)
    : m_host(std::move(host)), m_ready(false), m_ending(false), m_itemStart(0), m_alive(std::make_shared<bool>(true))
{
    NewQueue();
}

StreamTransfers::~StreamTransfers() { *m_alive = false; }

// Used at construction and after a channel ends; BecomeReady lifts the hold.
void StreamTransfers::NewQueue()
{
    m_queue = new TransferQueue();
    m_queue->SetSink(this);
    // Nothing runs before the channel can carry it.
    m_queue->Hold();
}

std::vector<VString> StreamTransfers::SplitWords(const VString& line)
{
    std::vector<std::string> words;
    // A null string is replaced by an empty one because std::string cannot be built from a null
    // pointer.
    Tokenize(std::string(line.GetString() ? line.GetString() : ""), words, {" ", "\t"}, {"\"\"", "''"}, true, true);
    std::vector<VString> out;
    for (const std::string& w : words)
        out.emplace_back(w.c_str());
    return out;
}

VString StreamTransfers::TransferLine(const VString& name, uint64_t bytes, uint64_t microseconds)
{
    TransferStatistics shown = MeasureTransfer(bytes, microseconds);
    VReportMessageParams line(kMsgTransferred);
    // The order of the arguments must match %1 to %5 in kMsgTransferred: name, bytes, seconds,
    // rate, unit.
    line.AddArgument(name.GetString());
    line.AddArgument(std::to_string(bytes).c_str());
    line.AddArgument(shown.seconds.c_str());
    line.AddArgument(std::to_string(shown.rate).c_str());
    line.AddArgument(shown.unit);
    return VString(line.GetTextNoNewline());
}

uint32_t StreamTransfers::Execute(const VString& line, Connection* connection, SSH2Config* config)
{
    std::vector<VString> words = SplitWords(line);
    VString command = words.empty() ? VString() : words[0];
    bool download = command == VString("sftp-download");
    bool upload = command == VString("sftp-upload");
    if (!download && !upload) {
        Show(kErrUnknownCommand, line);
        return kErrUnknownCommand;
    }
    // A download needs a remote folder and at least one name, an upload just the remote folder:
    // "sftp-download /srv" has two words and is refused, "sftp-upload /srv" has two and passes.
    if (words.size() < (download ? 3u : 2u)) {
        Show(kErrTooFewArguments, line);
        return kErrTooFewArguments;
    }
    m_config = AddRefPointer(config);
    // Preparing comes before the path question, so the user is not asked for a path when no
    // channel can be had.
    if (!Prepare(connection)) {
        Fail("");
        return kStarted;
    }
    VString picked;
    if (!m_host.choose || !m_host.choose(upload, m_remembered, picked)) {
        Show(kErrCanceledByUser, line);
        return kErrCanceledByUser;
    }
    // The pick becomes the starting point of the next question; a canceled question leaves the
    // earlier one in place.
    m_remembered = picked;
    if (upload) {
        StatItem(std::make_shared<Item>(Item{VString(), picked, words[1], false}));
        return kStarted;
    }
    // Names start at the third word. "sftp-download /srv a b" with /tmp picked makes two items,
    // /srv/a and /srv/b, both going into /tmp.
    for (size_t i = 2; i < words.size(); ++i)
        StatItem(std::make_shared<Item>(Item{words[1], words[i], picked, true}));
    return kStarted;
}

// Channel and file systems are made once and reused by later commands until CloseSide drops them.
// With a channel in hand the connection is not looked at, so it may then be null.
bool StreamTransfers::Prepare(Connection* connection)
{
    m_ending = false;
    if (!m_channel) {
        SSH2::SftpChannel* channel = nullptr;
        if (!connection || !connection->GetSftpChannel(&channel) || !channel)
            return false;
        m_channel = VUnknownPointer<SSH2::SftpChannel>(channel);
        // A true result means the channel is already usable; otherwise readiness arrives later
        // through OnReady.
        if (m_channel->AddSink(this))
            BecomeReady();
    }
    IDeferredProcedureDispatcher* dispatcher = GetDeferredProcedureDispatcher();
    if (!m_remote)
        m_remote = new SftpFileSystem(dispatcher, m_channel, false);
    if (!m_local)
        m_local = new LocalFileSystem(dispatcher, nullptr);
    return true;
}

void StreamTransfers::BecomeReady()
{
    if (m_ready || m_ending)
        return;
    m_ready = true;
    m_queue->Resume();
    // The list is emptied before any work runs, so work that calls WhenReady cannot change the
    // vector being walked. As m_ready is already set, such a call runs at once.
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_waiting);
    for (auto& work : waiting)
        work();
}

// Work still waiting when CloseSide runs is discarded without being called.
void StreamTransfers::WhenReady(std::function<void()> work)
{
    if (m_ready)
        work();
    else
        m_waiting.push_back(std::move(work));
}

void StreamTransfers::StatItem(std::shared_ptr<Item> item)
{
    // The waiting work holds a reference to this object, which lasts until BecomeReady runs it or
    // CloseSide clears the list.
    VUnknownPointer<StreamTransfers> self = AddRefPointer(this);
    WhenReady([self, item] {
        // The file system is looked up when the work runs, not when it is stored, since it may be
        // made or closed in between.
        IFileSystem* source = item->download ? self->m_remote.Get() : self->m_local.Get();
        if (!source)
            return;
        // A name is one entry of its folder: nothing that climbs out of it.
        if (item->download && !IsPlainEntryName(item->name.GetString())) {
            VReportMessageParams refused(kWarnBadEntryName);
            refused.AddArgument(item->name.GetString());
            self->Fail(refused.GetTextNoNewline());
            return;
        }
        VString path = item->download ? Scanner::JoinPath(item->base, item->name) : item->name;
        VUnknownPointer<FunctionStatSink> sink(new FunctionStatSink(
            [self, item](IReportMessageParams* error, const SSH2::SftpAttributes* attributes) {
                self->OnItemStat(item, error, attributes);
            }));
        source->Stat(sink.Get(), path.GetString(), 0, 0);
    });
}

void StreamTransfers::OnItemStat(const std::shared_ptr<Item>& item, IReportMessageParams* error,
                                 const SSH2::SftpAttributes* attributes)
{
    // The answer can come after CloseSide has let the file systems go; it is then dropped.
    if (m_ending || !m_remote || !m_local)
        return;
    if (error || !attributes) {
        Fail(error ? error->GetTextNoNewline() : "");
        return;
    }
    IFileSystem* source = item->download ? m_remote.Get() : m_local.Get();
    IFileSystem* destination = item->download ? m_local.Get() : m_remote.Get();
    VString from = item->download ? Scanner::JoinPath(item->base, item->name) : item->name;
    VString name = LastName(from);
    // For an upload this is the first check of the name, which is only now cut from the picked
    // path.
    if (!IsPlainEntryName(name.GetString())) {
        VReportMessageParams refused(kWarnBadEntryName);
        refused.AddArgument(from.GetString());
        Fail(refused.GetTextNoNewline());
        return;
    }
    // Uploading /home/a.txt into /srv gives /srv/a.txt as the target.
    VString to = item->download ? JoinLocalPath(item->destination, name) : Scanner::JoinPath(item->destination, name);
    VReportMessageParams description(kMsgTransferStarts);
    if (attributes->type == SSH2::kSftpTypeRegular) {
        VUnknownPointer<FileTransferOperation> op(new FileTransferOperation(nullptr, nullptr));
        op->SetPaths(from, to);
        op->SetSourceFileSystem(source);
        op->SetDestinationFileSystem(destination);
        op->SetAttributes(*attributes);
        // An existing target file is replaced without asking.
        op->SetOverwrite(true);
        op->SetMessage(description);
        m_queue->Add(op.Get());
    } else if (attributes->type == SSH2::kSftpTypeDirectory) {
        VUnknownPointer<Scanner> scanner(new Scanner(nullptr, nullptr));
        scanner->SetSource(source, from);
        scanner->SetDestination(destination, to);
        scanner->SetOptions(Scanner::kRecursive | Scanner::kOverwrite);
        // Each file it queues says what it moves.
        scanner->SetFileMessage(description);
        m_queue->Add(scanner.Get());
    }
}

void StreamTransfers::OnOperationStarting(ITransferOperation* operation)
{
    // From here on the operation reports its completion, warnings and failure to this object.
    operation->SetSink(this);
    // There is one start time for the whole side, overwritten by each operation that starts.
    m_itemStart = NowMicroseconds();
    m_itemName = LastName(operation->GetName());
    VUnknownPointer<IReportMessageParams> message;
    if (operation->GetStatusMessage(message.Receive()) && message && m_host.show)
        m_host.show(message->GetTextNoNewline());
}

void StreamTransfers::OnComplete(ITransferOperation* operation)
{
    uint64_t bytes = operation->GetBytesDone();
    // An operation that moved no bytes, an empty file included, gets no summary line.
    if (bytes == 0 || !m_host.show)
        return;
    uint64_t elapsed = NowMicroseconds() - m_itemStart;
    VString name = LastName(operation->GetName());
    m_host.show(TransferLine(name, bytes, elapsed).GetString());
}

void StreamTransfers::OnWarning(ITransferOperation*, IReportMessageParams* message)
{
    if (message && m_host.show)
        m_host.show(message->GetTextNoNewline());
}

void StreamTransfers::OnFailed(ITransferOperation*, IReportMessageParams* error)
{
    Fail(error ? error->GetTextNoNewline() : "");
}

// The failure signal goes out even when there is no text to show. Both callbacks are tested
// because CloseSide(true) leaves them empty.
void StreamTransfers::Fail(const char* text)
{
    if (m_host.sendFailure)
        m_host.sendFailure();
    if (text && *text && m_host.show)
        m_host.show(text);
}

void StreamTransfers::Show(uint32_t code, const VString& insert)
{
    VReportMessageParams line(code);
    line.AddArgument(insert.GetString());
    if (m_host.show)
        m_host.show(line.GetTextNoNewline());
}

void StreamTransfers::OnReady()
{
    VUnknownPointer<StreamTransfers> self = AddRefPointer(this);
    // The flag belongs to the present channel. If CloseSide runs before the posted call, the call
    // finds it false and does not resume the queue made for the next channel.
    std::shared_ptr<bool> alive = m_alive;
    DeferredCall::Post(GetDeferredProcedureDispatcher(), [self, alive] {
        if (*alive)
            self->BecomeReady();
    });
}

void StreamTransfers::OnError(IReportMessageParams* report) { PostChannelEnd(report); }

void StreamTransfers::OnClosed(SSH2::SftpChannel*, IReportMessageParams* report) { PostChannelEnd(report); }

void StreamTransfers::PostChannelEnd(IReportMessageParams* report)
{
    VUnknownPointer<StreamTransfers> self = AddRefPointer(this);
    std::shared_ptr<bool> alive = m_alive;
    // The text is copied now because the posted call runs after the caller may have released the
    // report.
    std::string text = report ? report->GetTextNoNewline() : "";
    DeferredCall::Post(GetDeferredProcedureDispatcher(), [self, alive, text] {
        // When an error and a close are both posted, the first to run closes the side and the
        // second stops here, so the end is handled once.
        if (!*alive)
            return;
        if (self->m_host.show && !text.empty())
            self->m_host.show((kSftpLine + text).c_str());
        self->CloseSide(false);
    });
}

// Ends the current channel's work. With forGood false the callbacks and the remembered path stay,
// and a later command can open a new channel through Prepare.
void StreamTransfers::CloseSide(bool forGood)
{
    // Set before anything is canceled, so that a stat answer or readiness call raised by the steps
    // below returns early.
    m_ending = true;
    m_ready = false;
    m_waiting.clear();
    *m_alive = false;
    // Calls already posted keep the old flag, now false; those for the next channel get a fresh
    // one.
    m_alive = std::make_shared<bool>(true);
    // Members are moved to locals before being called, so code that comes back in during the
    // shutdown finds them null.
    VUnknownPointer<SSH2::SftpChannel> channel = std::move(m_channel);
    VUnknownPointer<TransferQueue> queue = std::move(m_queue);
    if (queue)
        queue->CancelAll(false);
    if (channel)
        channel->RemoveSink(this);
    if (VUnknownPointer<IFileSystem> remote = std::move(m_remote))
        remote->Close();
    if (VUnknownPointer<IFileSystem> local = std::move(m_local))
        local->Close();
    if (forGood) {
        // Dropping the callbacks ends their hold on the stream's bare pointer, and no new queue is
        // made.
        m_host = Host();
        return;
    }
    NewQueue();
}

}  // namespace Halyard
