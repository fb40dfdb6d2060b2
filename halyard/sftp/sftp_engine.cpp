// The engine's core: attaching file systems, the command loop with include
// files and error modes, the queue's and operations' reports, progress.
#include "halyard/sftp/sftp_engine.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <time.h>

#include <string>

#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/message_format.h"
#include "foundation/time/time_functions.h"
#include "halyard/sftp/file_transfer_operation.h"
#include "halyard/sftp/local_file_system.h"
#include "halyard/sftp/sftp_engine_sinks.h"
#include "halyard/sftp/transfer_statistics.h"

namespace {

const uint32_t kMsgNotConnected = 0xE111001B;
const uint32_t kMsgAborted = 0x6111001C;
const uint32_t kMsgGenericFailure = 0xE1110010;
const uint32_t kMsgStatistics = 0x61110011;
const uint32_t kMsgSignedReceiptChecked = 0x6111004A;
const uint32_t kMsgHelp = 0x6111001D;
const uint32_t kMsgAscii = 0xE1110028;
const uint32_t kMsgBinary = 0xE1110029;
const uint32_t kMsgUnsupported = 0xE111002F;
const uint32_t kMsgInvalid = 0xE1110017;
// Time here is counted in ticks of 100 ns, so one second is 10,000,000 of them and kSecond / 10 is
// a tenth of a second.
const uint64_t kSecond = 10000000;

// Only differences are taken: a steady clock, so that a step of the
// system's clock during a transfer cannot make its time wrap.
uint64_t Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds and nanoseconds are both brought to ticks: 2 s and 500,000,000 ns give 20,000,000 +
    // 5,000,000 = 25,000,000.
    return uint64_t(ts.tv_sec) * kSecond + uint64_t(ts.tv_nsec) / 100;
}

VString Decimal(uint64_t value)
{
    // The largest 64-bit value has 20 digits, so 32 bytes hold it with its terminator.
    char text[32];
    snprintf(text, sizeof(text), "%llu", (unsigned long long)value);
    return VString(text);
}

}  // namespace

SftpEngine::SftpEngine()
    : m_lock(new VCriticalSection), m_queue(new TransferQueue), m_remoteFolder("."), m_localFolder("."),
      m_localAttached(false), m_command(nullptr), m_busy(false), m_verbosity(0), m_argumentIndex(-1),
      m_listingMark(-1), m_folderIndex(0), m_transferStart(0), m_lastDraw(0), m_progressShown(false), m_signedReceiptsIn(false),
      m_listingRunning(false), m_pendingLinkReads(0), m_startDeferred(false), m_outstanding(32),
      m_asciiDefault(false), m_interactive(true), m_errorMode(kErrorContinue), m_switchUserDepth(0),
      m_preserveDefault(true), m_listMode(kListNone), m_listingEnded(false), m_listingFinished(false),
      m_listingClosed(false), m_listingRemote(false), m_completionRemote(false), m_column(0)
{
    // The queue's idle and starting reports drive the command loop, so the engine listens before
    // anything can be queued.
    m_queue->SetSink(this);
}

SftpEngine::~SftpEngine()
{
    // The queue and the file systems are reference counted and may live on through another holder;
    // unhooking here keeps them from calling an engine that is gone.
    m_queue->SetSink(nullptr);
    if (m_remote)
        m_remote->RemoveSink(this);
    if (m_local)
        m_local->RemoveSink(this);
}

void SftpEngine::SetLock(ISynchObject* lock)
{
    // A null lock leaves the current one in place, at first the critical section made by the
    // constructor, so the scoped locks have an object to take.
    if (lock)
        m_lock = AddRefPointer(lock);
}

void SftpEngine::SetRemoteFolder(const VString& folder)
{
    if (!folder.IsEmpty())
        m_remoteFolder = folder;
}

void SftpEngine::SetLocalFolder(const VString& folder)
{
    if (!folder.IsEmpty())
        m_localFolder = folder;
}

// The interface is stored before the start command runs, because Execute reports through it. The
// engine keeps only the raw pointer to `start`, so the caller must keep that command alive until
// it has finished.
void SftpEngine::Attach(IUserInterface* ui, IDeferredProcedureDispatcher* dispatcher, SftpCommand* start,
                        IFileSystem* local, const VString* localFolder)
{
    m_ui = AddRefPointer(ui);
    m_dispatcher = AddRefPointer(dispatcher);
    ui->SetSink(this);
    // Usually no local file system is attached yet at this point: Execute then only remembers the
    // command and sets m_startDeferred, and OnInitialDirectory executes it again once the local
    // folder is settled.
    if (start)
        Execute(start);
    if (local) {
        AttachLocal(local, localFolder);
    } else if (!m_localAttached) {
        // A default local file system is made only if AttachLocal has not run before, for instance
        // from the start command.
        VUnknownPointer<IFileSystem> made(new LocalFileSystem(dispatcher, m_codec));
        AttachLocal(made, localFolder);
    } else if (localFolder && !localFolder->IsEmpty()) {
        m_localFolder = *localFolder;
    }
}

void SftpEngine::AttachRemote(IFileSystem* fs, const VString* folder)
{
    // The old file system is unhooked before the new one takes its place; otherwise its late
    // reports would still reach the engine and, matching neither side, be mistaken for another's.
    VUnknownPointer<IFileSystem> old = std::move(m_remote);
    if (old)
        old->RemoveSink(this);
    m_remote = AddRefPointer(fs);
    // Both flags belong to the previous connection. Left set, m_remoteLost would suppress the
    // prompt and progress, and m_remoteConnected would make OnConnected ignore the new
    // connection's first report.
    m_remoteLost = false;
    m_remoteConnected = false;
    if (folder && !folder->IsEmpty())
        m_remoteFolder = *folder;
    m_busy = true;
    fs->Connect(this, this, 1);
}

void SftpEngine::AttachLocal(IFileSystem* fs, const VString* folder)
{
    VUnknownPointer<IFileSystem> old = std::move(m_local);
    if (old)
        old->RemoveSink(this);
    m_local = AddRefPointer(fs);
    m_localAttached = true;
    // Cleared so that the first OnConnected of this file system resolves the local start folder.
    m_localConnected = false;
    if (folder && !folder->IsEmpty())
        m_localFolder = *folder;
    m_busy = true;
    fs->Connect(this, this, 0);
}

// The bits combine: 1 | 2 closes both file systems and leaves the interface attached, as OnFailed
// does.
void SftpEngine::Close(uint32_t flags)
{
    m_queue->CancelAll(false);
    if ((flags & 1) && m_local) {
        // Closing may lead to OnDisconnected, which resets m_local; the extra reference keeps the
        // object alive until its Close returns.
        VUnknownPointer<IFileSystem> fs = m_local;
        fs->Close();
    }
    if ((flags & 2) && m_remote) {
        VUnknownPointer<IFileSystem> fs = m_remote;
        fs->Close();
    }
    if ((flags & 4) && m_ui)
        m_ui->SetSink(nullptr);
}

// A listing runs outside the transfer queue, so an idle queue alone does not mean the engine is
// idle.
bool SftpEngine::IsBusy() { return !m_queue->IsIdle() || m_listingRunning; }

void SftpEngine::Cancel(bool busy)
{
    // The command ends here: a folder it still lists or resolves is closed
    // unheard, so that its late entries meet no command.
    VUnknownPointer<IDirectory> listing;
    {
        ScopedLock lock(m_lock);
        m_listingRunning = false;
        // OnCancelled and OnQueueIdle go on to the next command only while m_busy is set, so the
        // caller's value decides whether the command loop continues after the cancellation.
        m_busy = busy;
        // Only listings made for ls or for argument resolution are dropped; one made for name
        // completion is left alone.
        if (m_listMode == kListLs || m_listMode == kListResolve) {
            // The directory is moved out under the lock but closed after its release, so no call
            // into it is made with the lock held.
            listing = std::move(m_directory);
            m_listMode = kListNone;
            // The new number makes answers to link reads of the dropped listing recognisable as
            // stale.
            m_listingNumber++;
            m_listing.clear();
        }
    }
    if (listing) {
        listing->SetSink(nullptr);
        listing->Close();
    }
    m_queue->CancelAll(busy);
}

VString SftpEngine::TerminalSafe(const char* text, bool keepLineFeeds)
{
    // The engine's text is UTF-8: a whole sequence stays unless it stands
    // for a control; a byte that starts none (a C1 control of a one-byte
    // encoding among them) becomes "?" on its own.
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        unsigned char b = *p;
        // In the ASCII range each control, tab and carriage return included, becomes "?"; a line
        // feed stays only if the caller asked for it.
        if (b < 0x80) {
            out += (b < 0x20 && !(b == '\n' && keepLineFeeds)) || b == 0x7F ? '?' : char(b);
            p++;
            continue;
        }
        // The lead byte gives the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 14, so 3; 0xF0
        // >> 3 is 30, so 4. Anything else starts no sequence and leaves n at 0.
        size_t n = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        uint32_t c = n == 0 ? 0 : uint32_t(b & (0x7F >> n));
        bool whole = n != 0;
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and then
        // 0x20AC. The string's terminating zero fails the continuation test and ends the loop, so
        // a sequence cut short is not read past its end.
        for (size_t k = 1; whole && k < n; k++) {
            whole = (p[k] & 0xC0) == 0x80;
            c = (c << 6) | (p[k] & 0x3F);
        }
        // The least code point for each length, indexed by n. It rejects overlong forms: C0 80
        // decodes to 0, below the 0x80 that two bytes must reach.
        static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!whole || c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c <= 0x9F) {
            out += '?';
            // A whole sequence for a C1 control is swallowed as one "?", so C2 9B yields a single
            // mark. Otherwise only the lead byte is skipped and the bytes after it are examined
            // afresh, so valid text following a broken sequence survives.
            p += whole && c >= 0x80 && c <= 0x9F ? n : 1;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
    }
    return VString(out.c_str());
}

void SftpEngine::PrintMessage(uint32_t code, const std::vector<VString>& inserts)
{
    VReportMessageParams message(code);
    for (const VString& insert : inserts)
        message.AddArgument(insert.GetString());
    if (m_ui)
        m_ui->PrintMessage(&message);
}

void SftpEngine::SetLastError(IReportMessageParams* error)
{
    // The error is copied, which lets callers pass a message from their own stack; null keeps the
    // error recorded before.
    if (error)
        m_lastError.CopyFrom(error);
}

void SftpEngine::Refuse()
{
    // The refusal is recorded as the last error before the loop goes on, so an include file
    // running under an exit error mode stops on it.
    VReportMessageParams message(kMsgInvalid);
    SetLastError(&message);
    m_ui->PrintMessage(&message);
    RunNextCommand();
}

// ---- Running commands ----

void SftpEngine::Execute(SftpCommand* command)
{
    // Only the pointer is kept, so the command must stay valid and unchanged by its owner until it
    // is done.
    m_command = command;
    // While arguments are being resolved, a queue that falls idle must not start another command;
    // EndHandler sets the flag again once work is queued.
    m_busy = false;
    m_resolved.clear();
    m_listingMark = -1;
    const SftpCommandRow& row = GetSftpCommandRow(command->code);
    if (command->flags & kCmdFlagCompletion) {
        IUserInterfaceExpand* expand = QueryHeldInterface<IUserInterfaceExpand>(m_ui, IID_IUserInterfaceExpand);
        bool remote = (row.flags & kResolveRemote) != 0;
        // A command without path arguments has nothing to complete, so the interface gets an empty
        // answer and the command loop is not touched.
        if ((row.flags & kResolveNoPaths) || !expand) {
            if (expand)
                expand->Expand(command, kExpandNone, VString(), remote);
            m_command = nullptr;
            return;
        }
        if (command->flags & kCmdFlagDefaultPath)
            command->paths.pop_back();
        if (command->paths.empty())
            command->paths.push_back(VString());
        // Completion is run as pattern matching: the word "fo" becomes "fo*", and an empty word
        // becomes "*", which matches every name.
        command->paths.back() += "*";
        m_completionRemote = remote;
        // The index stands one before the last argument, as -1 below stands one before the first.
        // With three paths it is 1, so only the third is still to be resolved; with one path it is
        // -1.
        m_argumentIndex = int32_t(command->paths.size()) - 2;
    } else {
        m_argumentIndex = -1;
    }
    // Nothing can be resolved before the local side exists. The command stays in m_command and
    // OnInitialDirectory executes it again.
    if (!m_local) {
        m_startDeferred = true;
        return;
    }
    if ((row.flags & (kResolveRemote | kResolveNeedsRemote)) && !m_remote) {
        VReportMessageParams message(kMsgNotConnected);
        SetLastError(&message);
        // A completion request is answered even on failure, without printing the message and
        // without asking for the next line, since it did not come from the command loop.
        if (command->flags & kCmdFlagCompletion) {
            if (IUserInterfaceExpand* expand = QueryHeldInterface<IUserInterfaceExpand>(m_ui, IID_IUserInterfaceExpand))
                expand->Expand(command, kExpandNone, VString(), m_completionRemote);
            m_command = nullptr;
            return;
        }
        m_ui->PrintMessage(&message);
        RunNextCommand();
        return;
    }
    ResolveNext();
}

void SftpEngine::Queue(ITransferOperation* operation)
{
    VUnknownPointer<ITransferOperation> held = AddRefPointer(operation);
    m_queue->Add(held);
}

void SftpEngine::EndHandler()
{
    // With nothing queued the command is already over. Otherwise m_busy hands the next step to
    // OnQueueIdle or OnCancelled, whichever finds the queue empty.
    if (m_queue->IsIdle())
        RunNextCommand();
    else
        m_busy = true;
}

bool SftpEngine::ReadIncludeLine(VString& line)
{
    // At the end of an included file the one that included it resumes: if a includes b, the lines
    // of b come first, then the line of a after its include. False means that all nested files are
    // used up.
    while (m_include) {
        if (m_include->ReadLine(line))
            return true;
        m_include.reset();
        if (!m_includeStack.empty()) {
            m_include = std::move(m_includeStack.back());
            m_includeStack.pop_back();
        }
    }
    return false;
}

void SftpEngine::RunNextCommand()
{
    for (;;) {
        if (m_command)
            OnCommandDone();
        m_busy = false;
        // The error modes act only while an include file is being read; a failure of a typed
        // command just stays recorded.
        if (m_errorMode != kErrorContinue && m_lastError.GetCode() != 0 && m_include) {
            m_include.reset();
            if (m_errorMode == kErrorExitAll) {
                m_includeStack.clear();
            } else {
                // kErrorExit leaves one level: the including file goes on, and the error is
                // cleared so that it does not stop that file too. kErrorExitAll above drops all
                // levels and keeps the error.
                if (!m_includeStack.empty()) {
                    m_include = std::move(m_includeStack.back());
                    m_includeStack.pop_back();
                }
                ClearLastError();
            }
        }
        VString line;
        if (!ReadIncludeLine(line)) {
            // A null m_command marks the engine as waiting for a line; OnInitialDirectory relies
            // on that when it decides whether to ask for one.
            m_command = nullptr;
            if (m_interactive) {
                // A connection that went offers no prompt: the tab ends with it.
                if (m_ui && !m_remoteLost)
                    m_ui->ReadyForCommand();
                return;
            }
            // Without an interactive user the end of input acts as a typed exit, echoed like any
            // other line. After a su that exit only reverts the user, and the loop comes back here
            // for another.
            m_ui->Print("%1", "exit\r\n");
            ParseCommandLine(VString("exit"), m_ownCommand, true);
            Execute(&m_ownCommand);
            return;
        }
        // Text goes in as an insert of "%1" and not as the format itself, so a percent sign in the
        // line is not taken for a placeholder.
        m_ui->Print("%1", (TerminalSafe(line.GetString()) + "\r\n").GetString());
        VString trimmed(line);
        trimmed.TrimLeft();
        if (trimmed.IsEmpty() || trimmed.GetString()[0] == '#')
            continue;
        if (!ParseCommandLine(line, m_ownCommand, true))
            continue;
        // Only lines from include files pass here; a command handed to Execute by the interface
        // keeps the flags it came with.
        if ((m_ownCommand.code == kCmdGet || m_ownCommand.code == kCmdPut) && !m_preserveDefault)
            m_ownCommand.flags &= ~(kXferPreserveTimes | kXferPreservePermissions);
        // A command that finishes at once re-enters this method from inside Execute and reuses
        // m_ownCommand, so nothing may be done with the command after the call.
        Execute(&m_ownCommand);
        return;
    }
}

void SftpEngine::RunHandler()
{
    // Each handler is answerable for moving the loop on: by RunNextCommand, by EndHandler, or from
    // the callback that ends its work. One that returns without any of these leaves the session
    // without a prompt.
    SftpCommand* c = m_command;
    switch (c->code) {
    case kCmdEmpty:
        ClearLastError();
        RunNextCommand();
        return;
    case kCmdOpen: OnOpen(c); return;
    case kCmdClose: OnClose(); return;
    case kCmdLocalOpen: OnLocalOpen(c); return;
    case kCmdLocalClose: OnLocalClose(c); return;
    case kCmdExit: Exit(); return;
    case kCmdInclude: Include(); return;
    case kCmdLs: Ls(true); return;
    case kCmdLls: Ls(false); return;
    case kCmdPwd: Pwd(true); return;
    case kCmdLpwd: Pwd(false); return;
    case kCmdCd: Cd(true); return;
    case kCmdLcd: Cd(false); return;
    case kCmdRm: Remove(true); return;
    case kCmdLrm: Remove(false); return;
    case kCmdRmdir: SimpleLoop("rmdir", 1, true); return;
    case kCmdLrmdir: SimpleLoop("lrmdir", 1, false); return;
    case kCmdMkdir: SimpleLoop("mkdir", 2, true); return;
    case kCmdLmkdir: SimpleLoop("lmkdir", 2, false); return;
    case kCmdChown: SimpleLoop("chown", 3, true); return;
    case kCmdChgrp: SimpleLoop("chgrp", 3, true); return;
    case kCmdChmod: SimpleLoop("chmod", 3, true); return;
    case kCmdLn: Link(); return;
    case kCmdMv: Move(true, false); return;
    case kCmdLmv: Move(false, false); return;
    case kCmdCp: Move(true, true); return;
    case kCmdGet: Transfer(true); return;
    case kCmdPut: Transfer(false); return;
    case kCmdDetail: Detail(true, 0); return;
    case kCmdLdetail: Detail(false, 0); return;
    case kCmdHelp: Help(); return;
    case kCmdVersion: Version(); return;
    case kCmdType: Type(); return;
    case kCmdError: ErrorMode(); return;
    case kCmdSu: Su(); return;
    }
    // A code with no case above still asks for the next line, or the loop would stall.
    RunNextCommand();
}

// ---- Session commands ----

void SftpEngine::Exit()
{
    // After a su, exit undoes one switch instead of ending the session: with a depth of 2 the
    // first two exits revert the user and the third calls OnExit. Without a remote side there is
    // nothing to revert.
    if (m_switchUserDepth == 0 || !m_remote) {
        OnExit();
        return;
    }
    m_remote->RevertUser(this);
}

void SftpEngine::Su()
{
    if (!m_remote->SupportsSwitchUser()) {
        VReportMessageParams message(kMsgUnsupported);
        SetLastError(&message);
        m_ui->PrintMessage(&message);
        RunNextCommand();
        return;
    }
    ClearLastError();
    // The prompt is answered later, so the callback holds its own reference to the engine and its
    // own copy of the user name, and does not depend on m_command still being the same.
    VUnknownPointer<SftpEngine> self = AddRefPointer(this);
    VString user = m_command->name;
    VUnknownPointer<FunctionPromptSink> sink(new FunctionPromptSink([self, user](const VString& password) {
        self->m_ui->Print("%1", "\n");
        VUnicodeString wideUser(user), widePassword(password);
        widePassword.MakeSecure();
        self->m_remote->SwitchUser(self.Get(), wideUser.GetString(), widePassword.GetString());
    }));
    m_ui->Prompt(sink, "Password: ", false, 0);
}

void SftpEngine::OnComplete(IFileSystem*, IReportMessageParams* report, uint32_t cookie)
{
    if (IsFailure(report)) {
        SetLastError(report);
        m_ui->ReportError(report);
    } else {
        // Cookie 0 reports a switch and raises the depth; any other cookie reports a revert and
        // lowers it. A failure leaves the depth as it was, so a failed revert can be tried again
        // with another exit.
        m_switchUserDepth += cookie ? -1 : 1;
    }
    RunNextCommand();
}

void SftpEngine::Include()
{
    VString name = m_command->paths[0];
    std::unique_ptr<VTextFile> file(new VTextFile);
    bool opened;
    int error = 0;
    if (name == "-") {
        if (isatty(0)) {
            // Reading a terminal here would stop the whole program until it ends.
            VReportMessageParams message(kMsgUnsupported);
            SetLastError(&message);
            m_ui->PrintMessage(&message);
            RunNextCommand();
            return;
        }
        // On a non-blocking standard input, read would fail as soon as no data is waiting, and the
        // input would be taken for broken before its end.
        int flags = fcntl(0, F_GETFL);
        if (flags >= 0)
            fcntl(0, F_SETFL, flags & ~O_NONBLOCK);
        std::string all;
        char block[4096];
        ssize_t n;
        // Reading goes on to the end of input; a read interrupted by a signal is repeated and adds
        // nothing.
        while ((n = read(0, block, sizeof(block))) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                all.append(block, size_t(n));
        error = n < 0 ? errno : 0;
        // The text file reads at offsets: it gets an unnamed copy in memory.
        int copy = n == 0 ? memfd_create("sftp-include", MFD_CLOEXEC) : -1;
        // The copy counts as opened only when it was written in full and set back to its start;
        // otherwise the text file would begin at the end of the data.
        opened = copy >= 0 && write(copy, all.data(), all.size()) == ssize_t(all.size()) &&
                 lseek(copy, 0, SEEK_SET) == 0;
        // An error from read takes precedence, and errno is saved here because the close below may
        // change it.
        if (!opened && !error)
            error = errno;
        if (copy >= 0 && !opened)
            close(copy);
        file->SetEncoding(kTextEncodingLocale);
        if (opened)
            file->Attach(copy);
    } else {
        file->SetEncoding(kTextEncodingUnknown);
        opened = file->Open(name.GetString(), kAccessRead, kOpenExisting);
        error = errno;
    }
    if (!opened) {
        // The errno value itself serves as the message code, with ENOENT standing in when no error
        // number was left.
        VReportMessageParams message(uint32_t(error ? error : ENOENT));
        SetLastError(&message);
        m_ui->PrintMessage(&message);
    } else {
        // The file being read is put aside, not closed, so that ReadIncludeLine can resume it
        // after the new one. This happens only after a successful open, so a failure leaves the
        // current file in place.
        if (m_include)
            m_includeStack.push_back(std::move(m_include));
        m_include = std::move(file);
    }
    RunNextCommand();
}

void SftpEngine::ErrorMode()
{
    // The mask keeps only the mode bits, as the command's flags share their word with the common
    // ones.
    m_errorMode = m_command->flags & (kErrorContinue | kErrorExit | kErrorExitAll);
    // An error from before this command must not trip the mode just chosen, for RunNextCommand
    // tests both straight away.
    ClearLastError();
    RunNextCommand();
}

void SftpEngine::Type()
{
    ClearLastError();
    // With neither flag the setting stays as it is and the command merely reports it.
    if (m_command->flags & kTypeAscii)
        m_asciiDefault = true;
    else if (m_command->flags & kTypeBinary)
        m_asciiDefault = false;
    PrintMessage(m_asciiDefault ? kMsgAscii : kMsgBinary);
    RunNextCommand();
}

void SftpEngine::Help()
{
    ClearLastError();
    VReportMessageParams message(kMsgHelp);
    message.AddArgument("");
    m_ui->Print("%1", message.GetText());
    RunNextCommand();
}

void SftpEngine::Version()
{
    ClearLastError();
    VReportMessageParams message;
    m_remote->GetServerDescription(&message);
    // The description comes from the server, so its controls are replaced, but line feeds stay
    // because it may span several lines.
    m_ui->Print("%1", TerminalSafe(message.GetText(), true).GetString());
    RunNextCommand();
}

// ---- File systems coming and going ----

void SftpEngine::OnConnected(IFileSystem* fs, uint32_t)
{
    // Whatever is not the current local file system is treated as the remote one; the cookie is
    // not consulted.
    bool local = fs == m_local.Get();
    // A server that says hello again does not start the session again,
    // over the command that runs.
    bool& connected = local ? m_localConnected : m_remoteConnected;
    if (connected)
        return;
    connected = true;
    m_busy = true;
    VString folder = Folder(!local);
    // The command loop is not resumed here: the folder is resolved first, and OnInitialDirectory
    // then decides how to go on.
    ResolveInitialFolder(local, folder.IsEmpty() ? VString(".") : folder, false);
}

void SftpEngine::OnInitialDirectory(bool local, IReportMessageParams* error)
{
    if (error)
        SetLastError(error);
    if (local && m_command) {
        // This is the start command that Execute put off; it is run from the beginning with the
        // local side now present.
        if (m_startDeferred) {
            m_startDeferred = false;
            Execute(m_command);
            return;
        }
        // Of the running commands only lopen and lclose wait for the local side. Any other asks
        // for its next line itself, and a second request from here would run two commands at once.
        if (m_command->code != kCmdLocalOpen && m_command->code != kCmdLocalClose)
            return;
    }
    // A command that began meanwhile (typed ahead of a Ctrl-C while the
    // remote side settled) asks for the next line itself.
    if (!local && m_command && m_command->code != kCmdOpen)
        return;
    RunNextCommand();
}

void SftpEngine::OnDisconnected(IFileSystem* fs, IReportMessageParams* report, uint32_t)
{
    if (IsFailure(report)) {
        SetLastError(report);
        if (m_ui) {
            EndProgressLine();
            m_ui->ReportError(report);
        }
        // The comparison must come before m_remote is reset below. Once set, the flag stays until
        // another remote side is attached, even if the local side disconnects afterwards.
        m_remoteLost = m_remoteLost || fs == m_remote.Get();
    }
    // Resetting the member may drop the engine's last reference, so this one keeps the object
    // alive while its sink is removed.
    VUnknownPointer<IFileSystem> gone = AddRefPointer(fs);
    gone->RemoveSink(this);
    if (fs == m_remote.Get()) {
        m_remote.Reset();
        // Losing the remote side through an error closes the local one too; a disconnect without
        // an error leaves it open for further commands. The copy is needed because the local
        // side's own OnDisconnected resets m_local.
        if (IsFailure(report) && m_local) {
            VUnknownPointer<IFileSystem> local = m_local;
            local->Close();
        }
    } else if (fs == m_local.Get()) {
        m_local.Reset();
    }
    m_queue->CancelCurrent(false);
}

void SftpEngine::OnDebugText(IFileSystem*, const char* text)
{
    if (m_ui)
        m_ui->Print("%1", TerminalSafe(text).GetString());
}

// ---- The queue and its operations ----

void SftpEngine::OnQueueIdle()
{
    // A queue can run empty while a handler is still adding operations. m_busy is not yet set
    // then, and EndHandler will find the idle queue itself.
    if (m_busy)
        RunNextCommand();
}

void SftpEngine::OnOperationStarting(ITransferOperation* operation)
{
    operation->SetSink(this);
    {
        ScopedLock lock(m_lock);
        m_transferStart = Now();
        // Putting the last drawing a full second back lets the first progress report through the
        // limit of ten drawings a second.
        m_lastDraw = m_transferStart - kSecond;
    }
    IReportMessageParams* status = nullptr;
    if (m_verbosity >= 0 && operation->GetStatusMessage(&status) && status)
        m_ui->PrintStatus(status);
}

// Example: 5,242,880 of 10,485,760 bytes after 5 seconds gives 50%, a rate of 1,048,576 bytes a
// second and 5 seconds to go, drawn as 5120KB, 1024KB/s and 00:00:05 ETA.
VString SftpEngine::FormatProgress(uint64_t done, uint64_t total, uint64_t elapsed)
{
    bool complete = done == total;
    // An empty file has no total to divide by and counts as complete at 100%.
    uint64_t percent = total ? done * 100 / total : 100;
    // Within the first second the bytes done so far stand for the rate, which avoids a division by
    // zero.
    uint64_t rate = elapsed ? done / elapsed : done;
    // The time field changes its meaning: elapsed time once complete, remaining time before that,
    // and 0 while the rate is still 0.
    uint64_t shown = complete ? elapsed : (rate ? (total - done) / rate : 0);
    const char* unit = " bytes";
    uint64_t doneShown = done, rateShown = rate;
    // The unit depends on the total and not on the bytes done, so it does not change in the middle
    // of a transfer.
    if (total > 1024) {
        doneShown >>= 10;
        rateShown >>= 10;
        unit = "KB";
    }
    shown %= 86400;
    char* text = nullptr;
    // The leading carriage return redraws the same row, and the four blanks at completion wipe out
    // the "ETA" of the previous drawing.
    FormatMessageFromStringVarArgs(0, "%1!c!  %2!3u!%% %3!s!%4!s! %5!6s!%6!s!/s %7!02d!:%8!02d!:%9!02d! %10", &text,
                                   uint64_t('\r'), uint64_t(percent), Decimal(doneShown).GetString(), unit,
                                   Decimal(rateShown).GetString(), unit, uint64_t(shown / 3600),
                                   uint64_t(shown / 60 % 60), uint64_t(shown % 60), complete ? "    " : "ETA");
    // The text stays null if formatting fails, which gives an empty row. On success the buffer
    // belongs to this method, hence the delete[].
    VString out(text ? text : "");
    delete[] text;
    return out;
}

void SftpEngine::DrawProgress(uint64_t done, uint64_t total, bool force)
{
    if (m_verbosity < 0 || !m_ui->ShowsProgress())
        return;
    uint64_t now = Now(), start;
    {
        ScopedLock lock(m_lock);
        // Drawings less than a tenth of a second apart are skipped, except for the last one of a
        // transfer and forced ones.
        if (done != total && !force && now - m_lastDraw < kSecond / 10)
            return;
        m_lastDraw = now;
        m_progressShown = true;
        // The start time is copied under the lock and the printing done outside it, so a slow
        // terminal does not hold up other users of the lock.
        start = m_transferStart;
    }
    m_ui->PrintProgress("%1", FormatProgress(done, total, (now - start) / kSecond).GetString());
}

void SftpEngine::OnProgress(ITransferOperation*, uint64_t done, uint64_t total)
{
    // Data already received may still be written after the connection's
    // failure was printed: a progress row then would bury the failure.
    if (m_remoteLost)
        return;
    DrawProgress(done, total, false);
}

void SftpEngine::EndProgressLine()
{
    if (!m_progressShown)
        return;
    m_ui->PrintProgress("%1", "\n");
    m_progressShown = false;
}

void SftpEngine::OnComplete(ITransferOperation* operation)
{
    ClearLastError();
    // Only file transfers have statistics; other operations end silently here, with the last error
    // already cleared.
    if (!QueryHeldInterface<ITransferOperation>(operation, IID_IFileTransferOperation))
        return;
    uint64_t elapsed, done = operation->GetBytesDone();
    {
        ScopedLock lock(m_lock);
        elapsed = Now() - m_transferStart;
    }
    // Forced, because the latest report may have been skipped by the time limit, or the byte count
    // may differ from the announced total.
    DrawProgress(done, operation->GetBytesTotal(), true);
    EndProgressLine();
    // The local side checks a signed receipt only against the key inside it.
    if (m_signedReceiptsIn)
        PrintMessage(kMsgSignedReceiptChecked, {TerminalSafe(operation->GetName().GetString())});
    if (m_verbosity < 0)
        return;
    // Ticks become microseconds by dividing by 10: 25,000,000 ticks are 2,500,000 microseconds.
    Halyard::TransferStatistics shown = Halyard::MeasureTransfer(done, elapsed / (kSecond / 1000000));
    PrintMessage(kMsgStatistics, {TerminalSafe(operation->GetName().GetString()), Decimal(done),
                                  VString(shown.seconds.c_str()), Decimal(shown.rate), VString(shown.unit)});
}

void SftpEngine::OnWarning(ITransferOperation*, IReportMessageParams* warning)
{
    // The progress row is blanked with 79 spaces between two carriage returns, so the warning
    // takes its place. The flag is cleared by hand because no line end is wanted. The last error
    // stays untouched, so a warning does not trip the error mode.
    m_ui->PrintProgress("%1!c!%2%3!c!", uint64_t('\r'), std::string(79, ' ').c_str(), uint64_t('\r'));
    m_progressShown = false;
    m_ui->ReportError(warning);
}

void SftpEngine::OnFailed(ITransferOperation* operation, IReportMessageParams* error)
{
    SetLastError(error);
    EndProgressLine();
    // This error ends both file systems instead of being printed as the failure of a single
    // operation; the interface stays attached.
    if (error && error->GetCode() == kFsErrCannotRead) {
        Close(1 | 2);
        return;
    }
    // The command's own table row chooses the wording; a row with 0, or no running command, falls
    // back to the generic message with the same two inserts.
    uint32_t code = m_command ? GetSftpCommandRow(m_command->code).failureMessage : 0;
    PrintMessage(code ? code : kMsgGenericFailure,
                 {TerminalSafe(operation->GetName().GetString()), TerminalSafe(error ? error->GetTextNoNewline() : "", true)});
}

void SftpEngine::OnCancelled(ITransferOperation*)
{
    EndProgressLine();
    PrintMessage(kMsgAborted);
    // When several operations are cancelled, only the one that leaves the queue empty moves the
    // loop on. RunNextCommand clears m_busy, so an idle report for the same command does not
    // advance it twice.
    if (m_busy && m_queue->IsIdle())
        RunNextCommand();
}
