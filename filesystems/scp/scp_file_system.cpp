/*
 * Turns file system requests into remote command lines and turns what the commands print back into
 * answers for the caller's sink. An operation takes its pattern from m_commands and passes it with
 * a heap Request to Run, which formats it and starts it in the shared shell or in a RemoteExecute
 * of its own. The running command feeds OnOutputLine and OnErrorOutput, then OnComplete gets the
 * Request back as its context, reads the collected lines by request kind and answers. Operations
 * without a command are answered with kScpErrNotSupported through a deferred call. m_lock guards
 * the shared state and is released before a sink is called.
 */
#include "filesystems/scp/scp_file_system.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/runtime/deferred_call.h"
#include "filesystems/scp/scp_directory.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"

namespace {
const uint32_t kMissingFile = 2;   // the system's "no such file" number
const uint32_t kFileExists = 17;   // and its "file exists"
}

ScpFileSystem::ScpFileSystem(SSH2::IPacketPump* transport, IDeferredProcedureDispatcher* dispatcher,
                             IFileSystemCommandSink* commands)
    : m_lock(new VCriticalSection),
      m_transport(AddRefPointer(transport)),
      m_dispatcher(AddRefPointer(dispatcher)),
      m_commands(AddRefPointer(commands))
{
    // In shell mode all commands go through this one ShellRemoteExecute, and m_current stays
    // unset. The quoting chosen here holds until SetCommandQuoting replaces it.
    if (commands && commands->UseShell()) {
        m_quoting = CommandQuoting::kDeviceBare;
        m_shell = new ShellRemoteExecute(transport, commands);
    }
}

ScpFileSystem::~ScpFileSystem() {}

void ScpFileSystem::SetCommandQuoting(CommandQuoting quoting)
{
    ScopedLock lock(m_lock);
    m_quoting = quoting;
}

void ScpFileSystem::Connect(IFileSystemStatusSink* status, IFileSystemDebugSink* debug, uint32_t cookie)
{
    {
        ScopedLock lock(m_lock);
        // Stored before OnConnected is called, so a sink that calls RemoveSink or Close from
        // inside the callback finds its entry in the list.
        m_connected.push_back({AddRefPointer(status), AddRefPointer(debug), cookie});
    }
    if (status)
        status->OnConnected(this, cookie);
}

void ScpFileSystem::RemoveSink(IFileSystemStatusSink* status)
{
    // Takes the entry out of the list so that its references are released only after the lock is
    // gone; a sink's destructor then can't run under m_lock. The sink gets no OnDisconnected, and
    // only the first matching entry is removed.
    Connected removed;
    ScopedLock lock(m_lock);
    for (auto it = m_connected.begin(); it != m_connected.end(); ++it) {
        if (it->status.Get() == status) {
            removed = std::move(*it);
            m_connected.erase(it);
            break;
        }
    }
    lock.Unlock();
}

void ScpFileSystem::Close()
{
    // The callbacks below may drop the last outside reference, so the object holds itself until
    // the loop is done.
    VUnknownPointer<ScpFileSystem> self = AddRefPointer(this);
    VUnknownPointer<RemoteExecute> current;
    VUnknownPointer<ShellRemoteExecute> shell;
    {
        ScopedLock lock(m_lock);
        // Moving m_current out under the lock lets Abort run without it, since an abort may come
        // back into OnComplete, which takes the lock itself.
        current = std::move(m_current);
        shell = m_shell;
    }
    if (shell)
        shell->Abort();
    else if (current)
        current->Abort();
    // Entries are taken off one at a time, with the lock released around each callback, because a
    // sink may change the list from OnDisconnected. An iterator held across the call could become
    // invalid; starting again from the front can't.
    for (;;) {
        Connected entry;
        {
            ScopedLock lock(m_lock);
            if (m_connected.empty())
                break;
            entry = std::move(m_connected.front());
            m_connected.erase(m_connected.begin());
        }
        if (entry.status)
            entry.status->OnDisconnected(this, nullptr, entry.cookie);
    }
}

VUnknownPointer<IFileSystemParser> ScpFileSystem::Parser()
{
    // Hands out a counted reference, so a caller can go on using the parser after SetListingParser
    // has replaced it.
    ScopedLock lock(m_lock);
    return m_parser;
}

IFile* ScpFileSystem::CreateFile()
{
    ScopedLock lock(m_lock);
    // The file is given the parser and UTF-8 setting of this moment; it has no setter for either,
    // so later changes reach only files created afterwards.
    return new ScpFile(this, m_transport, m_dispatcher, m_parser, m_utf8);
}

IDirectory* ScpFileSystem::CreateDirectory()
{
    ScopedLock lock(m_lock);
    return new ScpDirectory(this, m_transport, m_dispatcher, m_parser, m_shell, m_commands, m_utf8, m_quoting);
}

int ScpFileSystem::GetMaxWritePayload()
{
    ScopedLock lock(m_lock);
    // Zero means that no finished command has reported a size yet, and the answer is then 0x4000
    // (16384). A reported size is used up to kMaxFileSystemWritePayload.
    return m_maxWritePayload ? int(std::min(m_maxWritePayload, uint32_t(kMaxFileSystemWritePayload))) : 0x4000;
}

VUnicodeString ScpFileSystem::SanitizeFileName(const wchar_t* name)
{
    // Every name is taken as it is; an empty answer would lose the name.
    return VUnicodeString(name ? name : L"");
}

void ScpFileSystem::SetListingParser(IFileSystemParser* parser)
{
    ScopedLock lock(m_lock);
    m_parser = AddRefPointer(parser);
}

void ScpFileSystem::SetOption(unsigned char value)
{
    ScopedLock lock(m_lock);
    m_option = value;
}

unsigned char ScpFileSystem::GetOption()
{
    ScopedLock lock(m_lock);
    return m_option;
}

// Takes ownership of the request: it is freed by FailLater if the command can't be formatted,
// otherwise by OnComplete, which receives it as the context. Callers must not touch it after this
// call.
void ScpFileSystem::Run(Request* request, const VString& pattern, const char* path1, const char* path2)
{
    CommandQuoting quoting;
    {
        ScopedLock lock(m_lock);
        // The output lists are shared by all commands, so lines left from an earlier one must go
        // before OnComplete judges this one by its lines.
        m_output.clear();
        m_errors.clear();
        quoting = m_quoting;
    }
    VString command;
    if (!FormatCommand(pattern, quoting, path1, path2, &command)) {
        FailLater(request, kScpErrBadName);
        return;
    }
    VUnknownPointer<ShellRemoteExecute> shell;
    {
        ScopedLock lock(m_lock);
        shell = m_shell;
    }
    if (shell) {
        shell->Execute(command.GetString(), request, this);
        return;
    }
    VUnknownPointer<RemoteExecute> current(new RemoteExecute(m_transport, this, command.GetString(), request));
    {
        ScopedLock lock(m_lock);
        // Stored before Start, so that Close can abort the command and OnComplete can read its
        // payload size even if it finishes while Start is still running.
        m_current = current;
    }
    current->Start();
}

// Answers through the dispatcher, so the sink is not called from within the operation that failed.
// The captured reference keeps the file system alive until then.
void ScpFileSystem::FailLater(Request* request, uint32_t code)
{
    VUnknownPointer<ScpFileSystem> self = AddRefPointer(this);
    // Freed with the call, also when the dispatcher drops it unrun.
    std::shared_ptr<Request> owned(request);
    DeferredCall::Post(m_dispatcher, [self, owned, code] {
        VReportMessageParams status(code);
        self->Answer(*owned, &status);
    });
}

// Sends a bare status to whichever sink the request kind uses. For stat and path requests this is
// the failure route, as their successes are reported in OnComplete; a status request also gets its
// success here, with a null status.
void ScpFileSystem::Answer(Request& request, IReportMessageParams* status)
{
    switch (request.kind) {
    case kStatRequest: request.stat->OnStatError(this, status, request.cookie); break;
    case kPathRequest: {
        SSH2::SftpAttributes attributes(6);
        attributes.SetType(SSH2::kSftpTypeDirectory);
        request.path->OnPath(this, status, nullptr, &attributes, request.cookie);
        break;
    }
    case kStatusRequest: request.status->OnComplete(this, status, request.cookie); break;
    }
}

void ScpFileSystem::Unsupported(IFileSystemSink* sink, uint32_t cookie)
{
    if (!sink)
        return;
    // A Request lists its kind, then the stat, path and status sinks, of which the one matching
    // the kind is set, then the cookie.
    Request* request = new Request{kStatusRequest, {}, {}, AddRefPointer(sink), cookie, {}, {}, {}};
    FailLater(request, kScpErrNotSupported);
}

void ScpFileSystem::UnsupportedPath(IPathSink* sink, uint32_t cookie)
{
    if (!sink)
        return;
    Request* request = new Request{kPathRequest, {}, AddRefPointer(sink), {}, cookie, {}, {}, {}};
    FailLater(request, kScpErrNotSupported);
}

void ScpFileSystem::MkDir(IFileSystemSink* sink, const char* path, const SSH2::SftpAttributes&, uint32_t cookie)
{
    VStringI pattern;
    m_commands->GetMkDirCommand(&pattern);
    Run(new Request{kStatusRequest, {}, {}, AddRefPointer(sink), cookie, {}, {}, {}}, pattern, path);
}

void ScpFileSystem::Stat(IStatSink* sink, const char* path, uint32_t, uint32_t cookie)
{
    Request* request = new Request{kStatRequest, AddRefPointer(sink), {}, {}, cookie, VString(path), {}, {}};
    VUnknownPointer<IFileSystemParser> parser = Parser();
    if (parser) {
        // "dir/" is listed as "dir": compare with the name without the slash.
        VString stripped;
        // For "/home/user/dir/" the name becomes "dir", which OnComplete looks for in the listing.
        // The command itself still gets the path as the caller wrote it. Without a parser the name
        // stays empty and the request ends as an unrecognized reply.
        parser->StripTrailingSeparator(path, m_utf8, &stripped);
        parser->SplitParentAndName(stripped.GetString(), m_utf8, &request->parent, &request->name);
    }
    VStringI pattern;
    m_commands->GetStatCommand(&pattern);
    Run(request, pattern, path);
}

void ScpFileSystem::LStat(IStatSink* sink, const char*, uint32_t, uint32_t cookie)
{
    if (!sink)
        return;
    Request* request = new Request{kStatRequest, AddRefPointer(sink), {}, {}, cookie, {}, {}, {}};
    FailLater(request, kScpErrNotSupported);
}

void ScpFileSystem::Remove(IFileSystemSink* sink, const char* path, uint32_t cookie)
{
    VStringI pattern;
    m_commands->GetRemoveCommand(&pattern);
    Run(new Request{kStatusRequest, {}, {}, AddRefPointer(sink), cookie, {}, {}, {}}, pattern, path);
}

void ScpFileSystem::RmDir(IFileSystemSink* sink, const char* path, uint32_t cookie)
{
    VStringI pattern;
    m_commands->GetRmDirCommand(&pattern);
    Run(new Request{kStatusRequest, {}, {}, AddRefPointer(sink), cookie, {}, {}, {}}, pattern, path);
}

void ScpFileSystem::SetStat(IFileSystemSink* sink, const char* path, const SSH2::SftpAttributes& attributes,
                            uint32_t cookie)
{
    VStringI pattern;
    m_commands->GetSetStatCommand(&pattern, attributes);
    Run(new Request{kStatusRequest, {}, {}, AddRefPointer(sink), cookie, {}, {}, {}}, pattern, path);
}

void ScpFileSystem::Rename(IFileSystemSink* sink, const char* oldPath, const char* newPath, uint32_t,
                           uint32_t cookie)
{
    VStringI pattern;
    m_commands->GetRenameCommand(&pattern);
    Run(new Request{kStatusRequest, {}, {}, AddRefPointer(sink), cookie, {}, {}, {}}, pattern, oldPath, newPath);
}

void ScpFileSystem::RealPath(IPathSink* sink, const char* path, const VArray<VString>* compose,
                             unsigned char control, uint32_t cookie)
{
    VString resolve(path ? path : "");
    VUnknownPointer<IFileSystemParser> parser = Parser();
    // Only the first element of compose is used; further ones are ignored. The path is joined
    // here, before quoting, so that the command sees one single argument.
    if (parser && compose && compose->GetCount() > 0) {
        const char* part = (*compose)[0].GetString();
        if (parser->IsNotSeparator(part, m_utf8))
            parser->AppendPathComponent(&resolve, part, m_utf8, IFileSystemParser::kAppendFolder);
    }
    VStringI pattern;
    m_commands->GetRealPathCommand(&pattern, control);
    Run(new Request{kPathRequest, {}, AddRefPointer(sink), {}, cookie, {}, {}, {}}, pattern, resolve.GetString());
}

void ScpFileSystem::Link(IFileSystemSink* sink, const char*, const char*, bool, uint32_t cookie)
{
    Unsupported(sink, cookie);
}

void ScpFileSystem::ReadLink(IPathSink* sink, const char*, uint32_t cookie) { UnsupportedPath(sink, cookie); }

void ScpFileSystem::CopyFile(IFileSystemSink* sink, const char*, const char*, bool, const SSH2::SftpAttributes&,
                             uint32_t cookie)
{
    Unsupported(sink, cookie);
}

void ScpFileSystem::GetTempFolder(IPathSink* sink, bool, const SSH2::SftpAttributes&, uint32_t cookie)
{
    UnsupportedPath(sink, cookie);
}

void ScpFileSystem::GetHomeDirectory(IPathSink* sink, const wchar_t*, uint32_t cookie)
{
    UnsupportedPath(sink, cookie);
}

void ScpFileSystem::GetSpaceAvailable(IVFStatSink* sink, const char*, uint32_t cookie)
{
    if (!sink)
        return;
    // This sink type has no place in a Request, so the call is posted directly, holding both the
    // sink and this object until it runs.
    VUnknownPointer<IVFStatSink> keep = AddRefPointer(sink);
    VUnknownPointer<ScpFileSystem> self = AddRefPointer(this);
    DeferredCall::Post(m_dispatcher, [self, keep, cookie] {
        VReportMessageParams status(kScpErrNotSupported);
        keep->OnVFStatError(self, &status, cookie);
    });
}

void ScpFileSystem::GetVolumeInformation(IFileSystemSink* sink, const char*, VArray<SSH2::SftpVolumeInfo>*,
                                         uint32_t cookie)
{
    Unsupported(sink, cookie);
}

void ScpFileSystem::CheckFileName(IFileHashSink* sink, const char*, const char*, uint64_t, uint64_t, uint32_t,
                                  uint32_t cookie)
{
    if (!sink)
        return;
    VUnknownPointer<IFileHashSink> keep = AddRefPointer(sink);
    VUnknownPointer<ScpFileSystem> self = AddRefPointer(this);
    DeferredCall::Post(m_dispatcher, [self, keep, cookie] {
        VReportMessageParams status(kScpErrNotSupported);
        keep->OnHashError(self, &status, cookie);
    });
}

// These two calls bring no cookie, so the answer carries 0.
void ScpFileSystem::SwitchUser(IFileSystemSink* sink, const wchar_t*, const wchar_t*) { Unsupported(sink, 0); }
void ScpFileSystem::RevertUser(IFileSystemSink* sink) { Unsupported(sink, 0); }

void ScpFileSystem::OnOutputLine(const char* line)
{
    ScopedLock lock(m_lock);
    m_output.push_back(VString(line));
}

void ScpFileSystem::OnErrorOutput(const char* text)
{
    // Copies the listeners with their references, so they can be called without the lock and may
    // remove themselves while the text is being passed round.
    std::vector<Connected> listeners;
    {
        ScopedLock lock(m_lock);
        m_errors.push_back(VString(text));
        for (const Connected& c : m_connected)
            if (c.debug)
                listeners.push_back(c);
    }
    for (const Connected& c : listeners)
        c.debug->OnDebugText(this, text);
}

void ScpFileSystem::OnComplete(IReportMessageParams* status, void* context)
{
    VUnknownPointer<ScpFileSystem> self = AddRefPointer(this);
    // Owns the request from here on, so every return below frees it.
    std::unique_ptr<Request> request(static_cast<Request*>(context));
    std::vector<VString> output, errors;
    {
        ScopedLock lock(m_lock);
        if (m_current) {
            // Only the first nonzero size is kept. It must be read before m_current is reset.
            if (m_maxWritePayload == 0)
                m_maxWritePayload = m_current->GetRemoteMaxPayload();
            m_current.Reset();
        }
        output.swap(m_output);
        errors.swap(m_errors);
    }
    if (!request)
        return;
    // An aborted command ends silently: the request is freed and its sink hears nothing.
    if (status && status->GetCode() == kFsErrAborted)
        return;
    // A null status and a status with code 0 both count as success.
    bool failed = status && status->GetCode() != 0;
    VUnknownPointer<IFileSystemParser> parser = Parser();

    // A failed command that says its path is missing, or already there,
    // answers with the system's number for it, so that callers can tell
    // these from other failures (a folder made with its parents needs to).
    VReportMessageParams missing(kMissingFile), exists(kFileExists);
    if (failed) {
        int kind = 0;
        // Error lines are searched before output lines, and the last match wins. "mkdir: a: File
        // exists" matches despite its capital F and turns the status into 17. The failed flag
        // keeps its value, so only the code changes.
        for (const std::vector<VString>* lines : {&errors, &output}) {
            for (const VString& line : *lines) {
                if (parser && parser->IsEmptyListingMessage(line.GetString(), m_utf8, &kind) &&
                    kind == IFileSystemParser::kEmptyMissing)
                    status = &missing;
                else if (strcasestr(line.GetString(), "file exists"))
                    status = &exists;
            }
        }
    }

    if (request->kind == kStatRequest) {
        if (failed) {
            Answer(*request, status);
            return;
        }
        if (parser) {
            FileSystemObjectAttributes entry;
            uint32_t lineFlags = 0;
            // A successful exit is not enough for a stat: some line must parse and carry the
            // requested name. Lines the parser can't read or marks to skip are passed over, and
            // with no match the reply counts as unrecognized.
            for (const VString& line : output) {
                if (!parser->ParseLine(line.GetString(), m_utf8, &entry, &lineFlags) ||
                    (lineFlags & IFileSystemParser::kLineSkip))
                    continue;
                VString name;
                SSH2::SftpAttributes attributes(6);
                entry.ToSftpAttributes(name, attributes);
                if (strcmp(name.GetString(), request->name.GetString()) == 0) {
                    request->stat->OnStat(this, &attributes, request->cookie);
                    return;
                }
            }
        }
        VReportMessageParams unrecognized(kScpErrUnrecognizedReply);
        Answer(*request, &unrecognized);
        return;
    }

    if (request->kind == kPathRequest) {
        if (failed) {
            Answer(*request, status);
            return;
        }
        // The resolved path must be the only line. With none, or with two, there is no telling
        // which text is the path.
        if (output.size() != 1) {
            VReportMessageParams unrecognized(kScpErrUnrecognizedReply);
            Answer(*request, &unrecognized);
            return;
        }
        IReportMessageParams* check = nullptr;
        // A true result means the line is an error message rather than a path; check then carries
        // the status to answer with, held until the answer is done.
        if (m_commands->CheckOutputLine(output[0].GetString(), &check)) {
            VUnknownPointer<IReportMessageParams> held(check);
            Answer(*request, held);
            return;
        }
        SSH2::SftpAttributes attributes(6);
        attributes.SetType(SSH2::kSftpTypeDirectory);
        request->path->OnPath(this, nullptr, output[0].GetString(), &attributes, request->cookie);
        return;
    }

    IReportMessageParams* check = nullptr;
    // A command may print its complaint as ordinary output, so a lone line is checked whatever the
    // exit status says, and a recognized one takes precedence over it. Other output is ignored and
    // the command's own status decides.
    if (output.size() == 1 && m_commands->CheckOutputLine(output[0].GetString(), &check)) {
        VUnknownPointer<IReportMessageParams> held(check);
        Answer(*request, held);
        return;
    }
    Answer(*request, status);
}
