// A remote folder of an SCP site: opening runs the change-folder command
// (which fails when the folder cannot be entered), reading runs the list
// command and reports every line the site's listing parser accepts as one
// entry. The whole listing comes from one ReadNext.
#pragma once

#include "filesystems/file_system_attributes.h"
#include "filesystems/listing/file_system_parser.h"
#include "filesystems/remote_file_system.h"
#include "filesystems/scp/command_text.h"
#include "filesystems/scp/file_system_command_sink.h"
#include "filesystems/scp/remote_execute.h"
#include "filesystems/scp/scp_file.h"
#include "filesystems/scp/shell_remote_execute.h"
#include "foundation/runtime/deferred_procedure.h"

namespace Interface {
class ScpDirectory : public IDirectory, public IRemoteExecuteSink, public IDeferredProcedure {};
}  // namespace Interface

class ScpDirectory : public VUnknown<Interface::ScpDirectory> {
public:
    ScpDirectory(IScpDebugSink* debug, SSH2::IPacketPump* transport, IDeferredProcedureDispatcher* dispatcher,
                 IFileSystemParser* parser, ShellRemoteExecute* shell, IFileSystemCommandSink* commands, bool utf8,
                 CommandQuoting quoting);
    ~ScpDirectory() override;

    // IDirectory
    void SetCookie(int cookie) override { m_cookie = cookie; }
    int GetCookie() override { return m_cookie; }
    void SetSink(IDirectorySink* sink) override;
    void Open(const char* path) override;
    // Not offered over SCP: answered with an error.
    void OpenChangeWatch(const char* path, bool subdirectories, uint32_t filter, uint32_t value) override;
    void ReadNext() override;
    void ReadChanges() override;
    void Close() override;
    bool IsCaseSensitive() override;

    // IRemoteExecuteSink
    void OnComplete(IReportMessageParams* status, void* context) override;
    void OnOutputLine(const char* line) override;
    void OnErrorOutput(const char* text) override;

    void Execute(uintptr_t argument) override;

private:
    void Run(const VString& pattern);
    void Finish(IReportMessageParams* status);

    VUnknownPointer<IScpDebugSink> m_debug;
    VUnknownPointer<SSH2::IPacketPump> m_transport;
    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<IFileSystemParser> m_parser;
    VUnknownPointer<ShellRemoteExecute> m_shell;
    VUnknownPointer<IFileSystemCommandSink> m_commands;
    bool m_utf8;
    CommandQuoting m_quoting;
    int m_cookie = 0;
    VUnknownPointer<IDirectorySink> m_sink;
    VUnknownPointer<RemoteExecute> m_current;
    VString m_path;
    bool m_opening = false;
    FileSystemObjectAttributes m_entry;
    uint32_t m_lineFlags = 0;   // the listing parser's word, kept between lines
};
