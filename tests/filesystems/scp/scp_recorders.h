// Sinks that record what the SCP file system, its files and its folders
// answer, and a command provider with the Unix templates (or a device's),
// for the SCP tests.
#pragma once

#include <string>
#include <vector>

#include "filesystems/remote_file_system.h"
#include "filesystems/scp/file_system_command_sink.h"
#include "filesystems/sftp_attributes.h"
#include "foundation/containers/buffer.h"
#include "foundation/text/istring.h"

namespace scptest {

// Reduces the answers of the SCP file system to codes, strings and flags in public fields, which
// tests poll while they pump messages. A null status means success and is stored as code 0.
// Commands plays the opposite part: it feeds the file system its command templates and prompts and
// keeps the sink through which a test answers a question. The recorders check nothing themselves
// and take no locks.
inline uint32_t CodeOf(IReportMessageParams* status) { return status ? status->GetCode() : 0; }

struct Prompt {
    std::string pattern;
    int kind;
    bool trailingBlanks;
    std::string response;
    bool secret;
};

// The templates are public strings read again at each request, so a test can swap one between two
// calls. %1 and %2 are passed on unfilled.
class Commands : public VUnknown<IFileSystemCommandSink> {
public:
    void GetRealPathCommand(IString* p, unsigned char) override { p->AssignNarrow(realPath.c_str(), 0); }
    void GetStatCommand(IString* p) override { p->AssignNarrow(stat.c_str(), 0); }
    void GetChangeDirectoryCommand(IString* p) override { p->AssignNarrow(cd.c_str(), 0); }
    void GetListCommand(IString* p) override { p->AssignNarrow(list.c_str(), 0); }
    void GetMkDirCommand(IString* p) override { p->AssignNarrow(mkdir.c_str(), 0); }
    void GetRmDirCommand(IString* p) override { p->AssignNarrow(rmdir.c_str(), 0); }
    void GetRemoveCommand(IString* p) override { p->AssignNarrow(remove.c_str(), 0); }
    void GetRenameCommand(IString* p) override { p->AssignNarrow(rename.c_str(), 0); }
    // The attributes are ignored: whatever mode is asked for, the template in setStat is returned.
    void GetSetStatCommand(IString* p, const SSH2::SftpAttributes&) override { p->AssignNarrow(setStat.c_str(), 0); }
    bool UseShell() override { return shell; }
    bool GetPrompt(unsigned index, IString* pattern, int* kind, bool* trailing, IString* response, bool* secret,
                   IUnknown** context) override
    {
        // A false return marks the end of the list and leaves the outputs untouched, so a caller
        // can count up from 0 until it gets one.
        if (index >= prompts.size())
            return false;
        const Prompt& p = prompts[index];
        pattern->AssignNarrow(p.pattern.c_str(), 0);
        *kind = p.kind;
        *trailing = p.trailingBlanks;
        response->AssignNarrow(p.response.c_str(), 0);
        *secret = p.secret;
        *context = nullptr;
        return true;
    }
    bool GetInitialCommand(unsigned index, IString* command) override
    {
        if (index >= initial.size())
            return false;
        command->AssignNarrow(initial[index].c_str(), 0);
        return true;
    }
    bool CheckOutputLine(const char* line, IReportMessageParams** status) override
    {
        // A prefix test: the marker "%Error" matches "%Error opening x" but not the same text
        // after a blank. The empty marker is ruled out first because it would match any line.
        if (!errorMarker.empty() && std::string(line).compare(0, errorMarker.size(), errorMarker) == 0) {
            *status = new VReportMessageParams(0xE13D009C);
            return true;
        }
        // status is not written on this path, so it means something only after a true return.
        return false;
    }
    bool DisplayShellPrompt(const char* command, const char* prompt, bool secret, IUnknown*,
                            IShellPromptResponseSink* sink) override
    {
        // A hidden question is stored as, for example, "enable|Password:|secret".
        shown.push_back(std::string(command) + "|" + prompt + (secret ? "|secret" : ""));
        // The new reference is taken before the old responder is released, so showing the same
        // sink twice cannot drop its last reference in between. A null sink just leaves responder
        // empty.
        if (sink)
            sink->AddRef();
        responder.Reset();
        responder = sink;
        return true;
    }
    // Only counts. The responder keeps its sink after a cancel.
    void CancelShellPrompt() override { cancelled++; }
    ~Commands() override
    {
        responder.Reset();
    }

    // The double quotes around %1 belong to the template, and the path is escaped to fit inside
    // them. With && the second command runs only if cd succeeded, so a folder that cannot be
    // entered gives a failing exit status. The -d in stat makes ls describe a folder itself
    // instead of its contents.
    std::string realPath = "cd \"%1\" && pwd", stat = "ls -alLd \"%1\"", cd = "cd \"%1\"",
                list = "cd \"%1\" && ls -la", mkdir = "mkdir \"%1\"", rmdir = "rmdir \"%1\"", remove = "rm \"%1\"",
                rename = "mv \"%1\" \"%2\"", setStat = "chmod 0600 \"%1\"";
    bool shell = false;
    std::vector<Prompt> prompts;
    std::vector<std::string> initial;
    // While this is empty, no output line counts as an error.
    std::string errorMarker;
    std::vector<std::string> shown;
    // Holds the sink until a test answers and resets it, or until the next prompt replaces it.
    VUnknownPointer<IShellPromptResponseSink> responder;
    int cancelled = 0;
};

// Only reads fill data. The kind 's' is shared by the stat, set-stat and receipt callbacks, which
// therefore cannot be told apart.
struct FileEvent {
    char kind;   // 'o' open, 'r' read, 'w' write, 'c' close, 's' other
    uint32_t code;
    std::string data;
};

class FileRecorder : public VUnknown<IFileSink> {
public:
    void OnOpen(IFile*, uintptr_t, IReportMessageParams* r) override { events.push_back({'o', CodeOf(r), ""}); }
    void OnRead(IFile*, uintptr_t, IReportMessageParams* r, IBuffer* b) override
    {
        // The bytes are copied by length, so they outlive the buffer. It is dereferenced for
        // failed reads too, so even an end-of-file answer must come with a buffer.
        events.push_back({'r', CodeOf(r), std::string((const char*)b->GetData(), b->GetDataLength())});
    }
    void OnWrite(IFile*, uintptr_t, IReportMessageParams* r, IBuffer*, int) override
    {
        events.push_back({'w', CodeOf(r), ""});
    }
    void OnFStat(IFile*, uintptr_t, IReportMessageParams* r, const SSH2::SftpAttributes*) override
    {
        events.push_back({'s', CodeOf(r), ""});
    }
    void OnFSetStat(IFile*, uintptr_t, IReportMessageParams* r) override { events.push_back({'s', CodeOf(r), ""}); }
    void OnRequestReceipt(IFile*, uintptr_t, IReportMessageParams* r, IPacket*) override
    {
        events.push_back({'s', CodeOf(r), ""});
    }
    void OnSendReceipt(IFile*, uintptr_t, IReportMessageParams* r) override { events.push_back({'s', CodeOf(r), ""}); }
    void OnClose(IFile*, uintptr_t, IReportMessageParams* r) override { events.push_back({'c', CodeOf(r), ""}); }

    // Tests use this to wait: they note Count('r'), issue a read and pump until the count has
    // grown.
    size_t Count(char kind) const
    {
        size_t n = 0;
        for (const FileEvent& e : events)
            n += e.kind == kind;
        return n;
    }
    // The pointer leads into events and is good only until another event is added or the list is
    // cleared. Null means that no such event came.
    const FileEvent* Last(char kind) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }
    std::vector<FileEvent> events;
};

// Answers of every file-system request kind.
class RequestRecorder : public VUnknown<IFileSystemSink>, public IStatSink, public IPathSink {
public:
    // The class has three interface bases. These overrides send their reference counting to the
    // single count in VUnknown<IFileSystemSink>, so the object lives as long as any of them is
    // held.
    int32_t AddRef() override { return VUnknown<IFileSystemSink>::AddRef(); }
    int32_t Release() override { return VUnknown<IFileSystemSink>::Release(); }
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return VUnknown<IFileSystemSink>::QueryInterface(iid, out);
    }
    void OnComplete(IFileSystem*, IReportMessageParams* r, uint32_t) override { Done(CodeOf(r)); }
    void OnStatError(IFileSystem*, IReportMessageParams* r, uint32_t) override { Done(CodeOf(r)); }
    void OnStat(IFileSystem*, const SSH2::SftpAttributes* a, uint32_t) override
    {
        // A stat that succeeds brings no status object, so 0 is recorded for it. The attributes
        // must not be null here.
        attributes = *a;
        Done(0);
    }
    void OnPath(IFileSystem*, IReportMessageParams* r, const char* name, const SSH2::SftpAttributes*,
                uint32_t) override
    {
        // A null name becomes "", and a failed request overwrites the path of an earlier one.
        path = name ? name : "";
        Done(CodeOf(r));
    }
    // Shared by the callbacks above, so codes[n] belongs to the answer that came after n others,
    // whatever request number it carried. Tests wait until answered reaches n and then read
    // codes[n - 1].
    void Done(uint32_t code)
    {
        codes.push_back(code);
        answered++;
    }
    // Converts to the base that the request expects, without adding a reference.
    IStatSink* AsStat() { return this; }
    IPathSink* AsPath() { return this; }

    int answered = 0;
    std::vector<uint32_t> codes;
    // Holds the last successful stat. A failed one leaves the older values in place.
    SSH2::SftpAttributes attributes;
    std::string path;
};

class StatusRecorder : public VUnknown<IFileSystemStatusSink> {
public:
    // The log is borrowed and must outlive the recorder. Two recorders named "a" and "b" can share
    // one log, which then shows the order between them, as in "connected a", "connected b".
    explicit StatusRecorder(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void OnConnected(IFileSystem*, uint32_t) override { m_log->push_back("connected " + m_name); }
    void OnDisconnected(IFileSystem*, IReportMessageParams*, uint32_t) override
    {
        m_log->push_back("disconnected " + m_name);
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

class DirectoryRecorder : public VUnknown<IDirectorySink> {
public:
    void OnOpen(IDirectory*, IReportMessageParams* r) override
    {
        opened = true;
        openCode = CodeOf(r);
    }
    void OnEntry(IDirectory*, const char* name, const SSH2::SftpAttributes* a, bool) override
    {
        // names and sizes grow together, so the same index in both describes one entry.
        names.push_back(name);
        sizes.push_back(a->size);
    }
    void OnReadEnd(IDirectory*, IReportMessageParams* r) override
    {
        ended = true;
        endCode = CodeOf(r);
    }
    // The status of the close is dropped; only the fact that it came is kept.
    void OnClose(IDirectory*, IReportMessageParams*) override { closed = true; }

    bool opened = false, ended = false, closed = false;
    // These start at 0, which is also the code for success, so opened or ended has to be checked
    // before the code is believed.
    uint32_t openCode = 0, endCode = 0;
    std::vector<std::string> names;
    std::vector<uint64_t> sizes;
};

}  // namespace scptest
