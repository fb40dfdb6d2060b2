/*
 * Opens and lists a remote folder by running text commands and turning their output into directory
 * entries. Open and ReadNext each fetch a template and hand it to Run, which uses the interactive
 * shell if there is one and otherwise a fresh exec channel. Output lines come back through
 * OnOutputLine and leave as entries, and the command's completion becomes the open or read-end
 * answer, told apart by m_opening. One command must finish before the next is started, because
 * that flag is shared.
 */
#include "filesystems/scp/scp_directory.h"

#include <cstring>
#include <cwchar>

#include "foundation/runtime/deferred_call.h"
#include "foundation/text/istring.h"
#include "foundation/text/utf8_strings.h"

ScpDirectory::ScpDirectory(IScpDebugSink* debug, SSH2::IPacketPump* transport,
                           IDeferredProcedureDispatcher* dispatcher, IFileSystemParser* parser,
                           ShellRemoteExecute* shell, IFileSystemCommandSink* commands, bool utf8,
                           CommandQuoting quoting)
    : m_debug(AddRefPointer(debug)),
      m_transport(AddRefPointer(transport)),
      m_dispatcher(AddRefPointer(dispatcher)),
      m_parser(AddRefPointer(parser)),
      m_shell(AddRefPointer(shell)),
      m_commands(AddRefPointer(commands)),
      m_utf8(utf8),
      m_quoting(quoting)
{
}

ScpDirectory::~ScpDirectory() = default;

void ScpDirectory::SetSink(IDirectorySink* sink)
{
    m_sink = AddRefPointer(sink);
}

void ScpDirectory::Open(const char* path)
{
    // The path is kept because ReadNext formats the list command with it again.
    m_path = path ? path : "";
    m_opening = true;
    VStringI pattern;
    if (m_commands)
        m_commands->GetChangeDirectoryCommand(&pattern);
    Run(pattern);
}

void ScpDirectory::ReadNext()
{
    m_opening = false;
    VStringI pattern;
    if (m_commands)
        m_commands->GetListCommand(&pattern);
    Run(pattern);
}

void ScpDirectory::Run(const VString& pattern)
{
    VString command;
    if (!FormatCommand(pattern, m_quoting, m_path.GetString(), nullptr, &command)) {
        // The answer is posted so that the sink is not called from inside Open or ReadNext; the
        // captured reference keeps the folder alive until then.
        VUnknownPointer<ScpDirectory> self = AddRefPointer(this);
        DeferredCall::Post(m_dispatcher, [self] {
            VReportMessageParams status(kScpErrBadName);
            self->Finish(&status);
        });
        return;
    }
    if (m_shell) {
        m_shell->Execute(command.GetString(), nullptr, this);
        return;
    }
    m_current = new RemoteExecute(m_transport, this, command.GetString(), nullptr);
    // The command may complete inside Start, and OnComplete then clears m_current. This second
    // reference keeps the executor alive until Start returns.
    VUnknownPointer<RemoteExecute> current = m_current;
    current->Start();
}

void ScpDirectory::OpenChangeWatch(const char*, bool, uint32_t, uint32_t)
{
    VUnknownPointer<ScpDirectory> self = AddRefPointer(this);
    DeferredCall::Post(m_dispatcher, [self] {
        VReportMessageParams status(kScpErrNotSupported);
        if (self->m_sink)
            self->m_sink->OnOpen(self, &status);
    });
}

void ScpDirectory::ReadChanges()
{
    VUnknownPointer<ScpDirectory> self = AddRefPointer(this);
    DeferredCall::Post(m_dispatcher, [self] {
        // Change results go through a separate interface of the sink; a sink that does not offer
        // it gets no answer.
        VUnknownPointer<IDirectorySink::IChange> change;
        if (self->m_sink)
            self->m_sink->QueryInterface(IID_IDirectoryChangeSink, change.ReceiveVoid());
        if (!change)
            return;
        VReportMessageParams status(kScpErrNotSupported);
        change->OnChangesRead(self, &status);
    });
}

void ScpDirectory::Close()
{
    // Comes back through Execute, which reports the close to the sink outside the caller's own
    // call.
    m_dispatcher->Queue(this, 0);
}

bool ScpDirectory::IsCaseSensitive()
{
    return m_parser && (m_parser->GetKind() & IFileSystemParser::kCaseSensitive) != 0;
}

void ScpDirectory::OnOutputLine(const char* line)
{
    if (!m_parser || !line)
        return;
    // A line the conversion cannot read is parsed by its bytes, and its
    // name handed on as they are: dropped here, the entry would be missed
    // without a word, while the listing's user refuses a name it cannot read.
    bool asBytes = !IFileSystemParser::IsReadable(line, strlen(line), m_utf8);
    bool parsed = asBytes ? m_parser->ParseLine(IFileSystemParser::WidenBytes(line).GetString(), &m_entry, &m_lineFlags)
                          : m_parser->ParseLine(line, m_utf8, &m_entry, &m_lineFlags);
    // The parser can accept a line and still mark it as one to skip, so both results are checked.
    if (!parsed || (m_lineFlags & IFileSystemParser::kLineSkip))
        return;
    VString name;
    SSH2::SftpAttributes attributes(6);
    m_entry.ToSftpAttributes(name, attributes);
    auto narrow = [asBytes](const wchar_t* text) {
        return asBytes ? IFileSystemParser::NarrowBytes(text) : UnicodeToUtf8(text, wcslen(text));
    };
    // ToSftpAttributes has filled the name by its own conversion; for an unreadable line the
    // original bytes replace it.
    if (asBytes)
        name = narrow(m_entry.GetName());
    // A line that printed a path keeps it: the listing's user refuses it.
    if (m_entry.GetPath() && *m_entry.GetPath()) {
        // Folder "/a" and name "b" give "/a/b", while folder "/" gives "/b" without a doubled
        // separator.
        VString folder = narrow(m_entry.GetPath());
        name = folder + (folder[folder.GetLength() - 1] == '/' ? "" : "/") + name;
    }
    if (m_sink)
        m_sink->OnEntry(this, name.GetString(), &attributes, IsCaseSensitive());
    // The entry is emptied so that no field of this line leaks into the next. Of the flags only
    // the skip mark is cleared, because the parser's other bits carry over between lines.
    m_entry.Reset();
    m_lineFlags &= ~IFileSystemParser::kLineSkip;
}

void ScpDirectory::OnErrorOutput(const char* text)
{
    if (m_debug)
        m_debug->OnDebugText(text);
}

void ScpDirectory::OnComplete(IReportMessageParams* status, void*)
{
    // Dropping m_current and calling the sink may both release references to this folder, so one
    // is held until Finish returns.
    VUnknownPointer<ScpDirectory> self = AddRefPointer(this);
    m_current.Reset();
    Finish(status);
}

void ScpDirectory::Finish(IReportMessageParams* status)
{
    // The local reference keeps the sink valid even if it replaces itself through SetSink during
    // the call.
    VUnknownPointer<IDirectorySink> sink = m_sink;
    if (!sink)
        return;
    if (m_opening)
        sink->OnOpen(this, status);
    else
        sink->OnReadEnd(this, status);
}

void ScpDirectory::Execute(uintptr_t)
{
    VUnknownPointer<IDirectorySink> sink = m_sink;
    if (sink)
        sink->OnClose(this, nullptr);
}
