// What SFTPConnection tells the SCP file system: the shell command
// templates of the site's system, a device shell's prompts and first
// commands, the errors in command output, and the answers to prompts.
// The file system quotes every path it puts into a template.
#include <cctype>
#include <cstring>
#include <string>

#include "config/model/config_passphrase.h"
#include "engine/base/app_services.h"
#include "engine/session/session.h"
#include "engine/sftp/sftp_connection.h"
#include "engine/sftp/sftp_connection_internal.h"
#include "foundation/base/small_utils.h"
#include "foundation/text/tokenize.h"
#include "foundation/time/time_functions.h"

using namespace sftpconnection;

namespace {

enum Operation { kResolvePath, kStat, kChangeFolder, kList, kMakeFolder, kRemoveFolder, kDelete, kRename, kCount };

struct Templates {
    const char* windows;
    const char* cisco;
    const char* netscreen;
    const char* posix;
};

const Templates kTemplates[kCount] = {
    {"cmd /C \"cd /D \"%1\" && cd\"", "cd %1", "get file %1", "cd \"%1\" && pwd"},
    {"cmd /C \"dir \"%1\"\"", "dir %1", "get file %1", "ls -alLd \"%1\""},
    {"cmd /C \"cd \"%1\"\"", "cd %1", "get file %1/.", "cd \"%1\""},
    {"cmd /C \"dir \"%1\"\"", "dir %1", "get file", "cd \"%1\" && ls -la"},
    {"cmd /C \"mkdir \"%1\"\"", "mkdir %1", "mkdir %1", "mkdir \"%1\""},
    {"cmd /C \"rmdir \"%1\"\"", "delete /force /recursive %1", "rmdir %1", "rmdir \"%1\""},
    {"cmd /C \"del \"%1\"\"", "delete /force %1", "delete file %1", "rm \"%1\""},
    {"cmd /C \"move \"%1\" \"%2\"\"", "rename %1 %2", "rename %1 %2", "mv \"%1\" \"%2\""},
};

struct BuiltInPrompt {
    const char* pattern;
    int kind;
    const char* answer;
    bool hidden;
};

const BuiltInPrompt kBuiltInPrompts[] = {
    {"#\\s*$", kShellPromptReady, "", false},
    {">\\s*$", kShellPromptReady, "", false},
    {"--More--\\s*$", kShellPromptAutomatic, " ", false},
    {"Password:\\s*$", kShellPromptQuestion, "", true},
};

std::string Lower(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
        c = char(tolower((unsigned char)c));
    return out;
}

const IID IID_UserShellPromptParameters = {0x3c61a0e2, 0x9d14, 0x4b7f,
                                           {0x8e, 0x52, 0x1a, 0x6d, 0x40, 0xc3, 0x27, 0x96}};

// The may-save flag of a built-in prompt, carried to its answer.
class UserShellPromptParameters : public VUnknown<IUnknown> {
public:
    explicit UserShellPromptParameters(bool maySave) : maySave(maySave) {}
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return AnswerQueryInterface(this, iid == IID_UserShellPromptParameters ? this : nullptr, out);
    }
    bool maySave;
};

const IID IID_DisplayShellPromptParameters = {0x3c61a0e2, 0x9d14, 0x4b7f,
                                              {0x8e, 0x52, 0x1a, 0x6d, 0x40, 0xc3, 0x27, 0x95}};

// One prompt to show, carried from the file system's call to the main loop.
class DisplayShellPromptParameters : public VUnknown<IUnknown> {
public:
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return AnswerQueryInterface(this, iid == IID_DisplayShellPromptParameters ? this : nullptr, out);
    }
    VString command;
    VString prompt;
    bool hidden = false;
    VUnknownPointer<IUnknown> parameters;
    VUnknownPointer<IShellPromptResponseSink> sink;
};

}  // namespace

int32_t SFTPConnection::CommandType(bool detect)
{
    int32_t type = m_session ? m_session->GetOperatingSystemType() : 0;
    if (type == 0 && detect)
        type = DetectDeviceType();
    return type;
}

void SFTPConnection::CommandTemplate(IString* out, int operation, unsigned char control)
{
    if (m_session == nullptr || out == nullptr)
        return;
    int32_t type = CommandType(operation == kResolvePath);
    const Templates& t = kTemplates[operation];
    const char* text = t.posix;
    if (type == 3 || type == 4)
        text = t.windows;
    else if (type == 13)
        text = operation == kResolvePath && control != 3 ? "pwd" : t.cisco;
    else if (type == 14)
        text = operation == kResolvePath && control != 3 ? "pwd" : t.netscreen;
    out->AssignNarrow(text, kStringNormal);
}

void SFTPConnection::GetRealPathCommand(IString* pattern, unsigned char control)
{
    CommandTemplate(pattern, kResolvePath, control);
}
void SFTPConnection::GetStatCommand(IString* pattern) { CommandTemplate(pattern, kStat, 0); }
void SFTPConnection::GetChangeDirectoryCommand(IString* pattern) { CommandTemplate(pattern, kChangeFolder, 0); }
void SFTPConnection::GetListCommand(IString* pattern) { CommandTemplate(pattern, kList, 0); }
void SFTPConnection::GetMkDirCommand(IString* pattern) { CommandTemplate(pattern, kMakeFolder, 0); }
void SFTPConnection::GetRmDirCommand(IString* pattern) { CommandTemplate(pattern, kRemoveFolder, 0); }
void SFTPConnection::GetRemoveCommand(IString* pattern) { CommandTemplate(pattern, kDelete, 0); }
void SFTPConnection::GetRenameCommand(IString* pattern) { CommandTemplate(pattern, kRename, 0); }

void SFTPConnection::GetSetStatCommand(IString* pattern, const SSH2::SftpAttributes& attributes)
{
    if (m_session == nullptr || pattern == nullptr)
        return;
    VString command;
    auto append = [&command](const VString& part) {
        if (!command.IsEmpty())
            command += " && ";
        command += part;
    };
    if (attributes.HasPermissions()) {
        VString part;
        part.FormatMessage("chmod %1!04o! ", attributes.permissions & 0x1FF);
        part += "\"%1\"";
        append(part);
    }
    auto touch = [&](const char* option, SSH2::SftpTimeKind kind) {
        int64_t seconds = FileTicksToUnix(attributes.GetFileTime(kind));
        VString stamp = FormatLocalTime(VTimeValue(ClampToInt32(seconds)), "%Y%m%d%H%M.%S");
        VString part = option;
        part += stamp;
        part += " \"%1\"";
        append(part);
    };
    if (attributes.HasModifyTime())
        touch("touch -m -t ", SSH2::kSftpModifyTime);
    if (attributes.HasAccessTime())
        touch("touch -a -t ", SSH2::kSftpAccessTime);
    pattern->AssignNarrow(command.GetString(), kStringNormal);
}

bool SFTPConnection::UseShell()
{
    int32_t type = CommandType(true);
    return type == 13 || type == 14;
}

bool SFTPConnection::GetPrompt(unsigned index, IString* pattern, int* kind, bool* trailingBlanks, IString* response,
                               bool* secret, IUnknown** context)
{
    if (context)
        *context = nullptr;
    if (!UseShell())
        return false;
    const unsigned builtIn = unsigned(sizeof kBuiltInPrompts / sizeof kBuiltInPrompts[0]);
    if (index < builtIn) {
        const BuiltInPrompt& p = kBuiltInPrompts[index];
        pattern->AssignNarrow(p.pattern, kStringNormal);
        *kind = p.kind;
        *trailingBlanks = true;
        response->AssignNarrow(p.answer, kStringNormal);
        *secret = p.hidden;
        if (context)
            *context = new UserShellPromptParameters(m_session && m_session->MaySavePassword());
        return true;
    }
    SessionConfig* config = GetSessionConfig();
    if (config == nullptr || index - builtIn >= config->m_scpShellPrompts.GetCount())
        return false;
    VArray<VString> fields, delimiters, quotes;
    delimiters.Add(VString(","));
    quotes.Add(VString("\"\""));
    quotes.Add(VString("''"));
    if (!Tokenize(config->m_scpShellPrompts[index - builtIn], fields, delimiters, quotes, false, true))
        return false;
    if (fields.GetCount() < 3 || fields.GetCount() > 4)
        return false;
    pattern->AssignNarrow(fields[0].GetString(), kStringNormal);
    *kind = kShellPromptQuestion;
    *trailingBlanks = strtoul(fields[1].GetString(), nullptr, 10) != 0;
    response->AssignNarrow(UnescapeBackslashes(fields[2]).GetString(), kStringNormal);
    *secret = fields.GetCount() == 4 && strtoul(fields[3].GetString(), nullptr, 10) != 0;
    return true;
}

bool SFTPConnection::GetInitialCommand(unsigned index, IString* command)
{
    if (CommandType(true) != 13 || index > 1)
        return false;
    command->AssignNarrow(index == 0 ? "terminal length 0" : "enable", kStringNormal);
    return true;
}

bool SFTPConnection::CheckOutputLine(const char* line, IReportMessageParams** status)
{
    int32_t type = CommandType(true);
    std::string lower = Lower(line);
    uint32_t code = 0;
    if (type == 13) {
        if (lower.compare(0, 6, "%error") != 0)
            return false;
        code = lower.find("no such file or directory") != std::string::npos ? 2 : kMsgScpCommandFailed;
    } else if (type == 14) {
        size_t start = lower.find_first_not_of(" \t");
        std::string trimmed = start == std::string::npos ? std::string() : lower.substr(start);
        if (!trimmed.empty() && trimmed[0] == '^' && trimmed.find("unknown keyword") != std::string::npos)
            code = kMsgScpCommandFailed;
        else if (trimmed.find("invalid file name") != std::string::npos ||
                 trimmed.find("cannot open file") != std::string::npos)
            code = 2;
        else
            return false;
    } else {
        return false;
    }
    if (status)
        *status = new VReportMessageParams(code);
    return true;
}

bool SFTPConnection::DisplayShellPrompt(const char* command, const char* prompt, bool secret, IUnknown* context,
                                        IShellPromptResponseSink* sink)
{
    if (!m_helper)
        return false;
    VUnknownPointer<DisplayShellPromptParameters> request(new DisplayShellPromptParameters);
    request->command = command ? command : "";
    request->prompt = prompt ? prompt : "";
    request->hidden = secret;
    request->parameters = AddRefPointer(context);
    request->sink = AddRefPointer(sink);
    return m_helper->PostObject(request);
}

void SFTPConnection::CancelShellPrompt()
{
    if (m_helper)
        m_helper->PostCall();
}

void SFTPConnection::OnDeferredCall()
{
    if (IApp* app = GetApp())
        app->DismissCustomPrompt();
}

void SFTPConnection::OnDeferredObject(IUnknown* object)
{
    VUnknownPointer<DisplayShellPromptParameters> request;
    if (!object || object->QueryInterface(IID_DisplayShellPromptParameters, request.ReceiveVoid()) != 0 || !request)
        return;
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    SessionConfig* config = GetSessionConfig();
    VString stored;
    stored.MakeSecure();
    if (config)
        stored = DecryptWithConfigPassphrase(config->m_scpShellPassword);
    stored.MakeSecure();
    // The stored password answers only a question whose answer is hidden,
    // and only once: a refusal must not be answered with it again.
    if (!stored.IsEmpty() && !m_shellPasswordTried && request->hidden) {
        m_shellPasswordTried = true;
        request->sink->OnPromptResponse(true, stored.GetString(), request->hidden);
        return;
    }
    UserShellPromptParameters* parameters =
        QueryHeldInterface<UserShellPromptParameters>(request->parameters.Get(), IID_UserShellPromptParameters);
    bool maySave = parameters && parameters->maySave;
    VReportMessageParams message(kMsgShellInput);
    message.AddArgument(request->command.GetString());
    VString answer;
    answer.MakeSecure();
    bool save = !stored.IsEmpty(), aborted = false;
    IApp* app = GetApp();
    int result = app ? app->ShowCustomPrompt(message.GetTextNoNewline(), request->prompt.GetString(), maySave,
                                             request->hidden, answer, save, aborted)
                     : kPromptCancelled;
    if (aborted)
        return;
    bool accepted = result == kPromptAccepted;
    if (accepted && maySave && m_session && config)
        EncryptWithConfigPassphrase(config->m_scpShellPassword, save ? answer.GetString() : "");
    // A cancelled prompt is answered with nothing typed.
    request->sink->OnPromptResponse(accepted, accepted ? answer.GetString() : "", request->hidden);
}
