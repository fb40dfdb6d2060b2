/*
 * Carries out folder listings, folder creation and the lookup of the login's folder on a session
 * from the session cache. A request marks the object busy, the file operation or the connection
 * answers through the sink methods, and the mapped status goes on to m_sink. Listing and creation
 * answers are posted through Later, while initial-path answers are given directly and may arrive
 * before the request returns. Initialize has to succeed before any request, since the requests use
 * the session and the file operation without checking them.
 */
#include "portage/synchronize/remote_file_dialog_operation.h"

#include <QApplication>
#include <QString>
#include <QStyle>

#include <string>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/os/operating_system.h"
#include "engine/records/file_attributes.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"

namespace {

// Null is read as an empty string, and the result is UTF-8, which Wide turns back.
std::string Narrow(const wchar_t* text)
{
    return QString::fromWCharArray(text ? text : L"").toStdString();
}

std::wstring Wide(const char* text)
{
    return QString::fromUtf8(text ? text : "").toStdWString();
}

// The casts are unchecked, so only entries that really are FileAttributes may be passed in. The
// step through FileSystemObject follows the inheritance from IUnknown.
FileAttributes* AsEntry(IUnknown* entry)
{
    return static_cast<FileAttributes*>(static_cast<FileSystemObject*>(entry));
}

// A root parent adds no second slash: "/" and "etc" give "/etc", "/home" and "ann" give
// "/home/ann". An entry without a parent gives its bare name, which is how the root itself comes
// out as "/".
std::string PathOf(IUnknown* entry)
{
    if (!entry)
        return "";
    FileAttributes* a = AsEntry(entry);
    std::string parent = a->GetParentPath();
    if (parent.empty())
        return a->GetName();
    return (parent == "/" ? std::string() : parent) + "/" + a->GetName();
}

}  // namespace

uint32_t MapRemoteDialogStatus(uint32_t status)
{
    if (status == kEngineNoMoreEntries)
        return 0;
    if (status == kEngineCancelled)
        return kRemoteStatusCancelled;
    // Other codes pass unchanged, which lets a caller recognise a particular failure, such as a
    // folder that already exists.
    return status;
}

RemoteFileDialogOperation::RemoteFileDialogOperation() = default;

RemoteFileDialogOperation::~RemoteFileDialogOperation()
{
    // The sink goes first, so answers raised by Cancel or Close below reach nobody. The file
    // operation and the connection are then closed while the session still exists, and the cache
    // entry is released last.
    m_sink = nullptr;
    if (m_fileOperation) {
        // A request still running is cancelled first.
        if (m_busy)
            m_fileOperation->Cancel();
        m_fileOperation->Close();
        m_fileOperation.reset();
    }
    if (m_session && m_connection) {
        // Detached before the close, so that the connection does not call back into an object
        // being destroyed.
        m_connection->SetSink(nullptr, 0);
        Connection* connection = m_connection.Detach();
        m_session->CloseConnection(connection);
        GetSessionCache()->ConnectionClosed(m_sessionId);
    }
    m_session.Reset();
    // Pairs with the AddUse or AddSession in Initialize. An id of 0 means that no session was
    // obtained.
    if (m_sessionId)
        GetSessionCache()->Release(m_sessionId);
}

// A failure after the session was obtained needs no cleanup here, because the destructor gives the
// session back.
bool RemoteFileDialogOperation::Initialize(SessionConfig* config, VReportMessageParams* errors)
{
    if (!config)
        return false;
    // A window that has the saved session open lends its login.
    m_sessionId = config->IsSaved() ? GetSessionCache()->FindOpenSavedSession(config->GetSessionPath().GetString()) : 0;
    if (m_sessionId != 0)
        GetSessionCache()->AddUse(m_sessionId);
    else if (!GetSessionCache()->AddSession(config, &m_sessionId, errors))
        return false;
    m_session = VUnknownPointer<Session>(GetSessionCache()->Find(m_sessionId));
    if (!m_session)
        return false;
    return FreshFileOperation();
}

bool RemoteFileDialogOperation::FreshFileOperation()
{
    // One run per file operation: a finished one may still be winding down.
    if (m_fileOperation)
        m_fileOperation->Close();
    // Each new object has to be attached, since the answers to List and CreateDirectory arrive
    // through this sink.
    m_fileOperation.reset(new FileOperation(m_session, nullptr));
    return m_fileOperation->Attach(this) == kStatusSuccess;
}

// `*out` is written only on success, so the caller should preset it to null. On failure `made`
// lets the half-built operation go.
bool CreateRemoteFileDialogOperation(SessionConfig* config, RemoteFileDialogOperation** out,
                                     VReportMessageParams* errors)
{
    VUnknownPointer<RemoteFileDialogOperation> made(new RemoteFileDialogOperation);
    if (!made->Initialize(config, errors))
        return false;
    *out = made.Detach();
    return true;
}

// Splits at the last slash, the reverse of PathOf: "/home/ann" gives parent "/home" and name
// "ann", "/etc" gives parent "/" and name "etc". The root, or a name without a slash, is stored
// whole with no parent. The server is not asked whether the folder exists.
FileAttributes* RemoteFileDialogOperation::FolderEntry(const std::string& path)
{
    auto* entry = new FileAttributes();
    size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string::npos) {
        entry->SetName(path.c_str());
    } else {
        std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        entry->SetParentPath(parent.c_str(), -1);
        entry->SetName(path.substr(slash + 1).c_str());
    }
    entry->ChangeAttributeBits(0, FileAttributes::kFolder);
    return entry;
}

// Requests.

void RemoteFileDialogOperation::ListFolder(IUnknown* entry)
{
    // The top of the tree is the server's root folder.
    FileOperationItems items;
    // The list releases its entries, so the caller's entry needs a reference of its own; the new
    // root entry already brings one.
    if (entry)
        items.push_back(AddRefPointer(AsEntry(entry)));
    else
        items.push_back(VUnknownPointer<FileAttributes>(FolderEntry("/")));
    m_busy = true;
    FreshFileOperation();
    uint32_t status = m_fileOperation->List(items, 0);
    // Any other status means that no callback will follow, so the answer is made here. It still
    // goes through Later and reaches the sink after this call has returned.
    if (status != kEngineOperationStarted)
        OnListComplete(status);
}

// Files are left out, as the dialogs show only folders. Entries are passed on directly but the end
// of the listing is posted, so the end comes after them.
void RemoteFileDialogOperation::OnListEntry(FileAttributes* entry)
{
    if (m_sink && entry && entry->IsDirectory())
        m_sink->OnFolderEntry(entry);
}

void RemoteFileDialogOperation::OnListComplete(uint32_t status)
{
    // The object stays busy until the posted step runs. The sink is tested inside that step
    // because it may have been detached in the meantime.
    Later([this, status] {
        m_busy = false;
        if (m_sink)
            m_sink->OnListComplete(MapRemoteDialogStatus(status));
    });
}

void RemoteFileDialogOperation::Later(std::function<void()> step)
{
    // The file operation finishes its run after this call returns; a next
    // request the sink makes at once must find it idle.
    QMetaObject::invokeMethod(&m_answers, std::move(step), Qt::QueuedConnection);
}

void RemoteFileDialogOperation::ResolveInitialPath(const wchar_t* path)
{
    // A given path is echoed back at once, without asking the server whether it exists.
    std::string asked = Narrow(path);
    if (!asked.empty()) {
        std::wstring answer = Wide(asked.c_str());
        if (m_sink)
            m_sink->OnInitialPath(0, answer.c_str());
        return;
    }
    // The folder the login lands in, from a connection of its own.
    if (m_connection && m_connection->IsConnected()) {
        AnswerInitialPath(0);
        return;
    }
    // Set before the call, since OnConnectComplete ignores answers while m_connecting is false.
    m_busy = m_connecting = true;
    uint32_t status = m_session->OpenConnection(m_connection.InOut(), this, 1);
    // Pending leaves the answer to OnConnectComplete; any other status, success included, is
    // answered here.
    if (status != kStatusPending) {
        m_connecting = false;
        AnswerInitialPath(status);
    }
}

void RemoteFileDialogOperation::OnConnectComplete(uint32_t, uint32_t status)
{
    // Only the first final status after a request counts; progress reports and later repeats are
    // dropped.
    if (!m_connecting || status == kStatusPending)
        return;
    m_connecting = false;
    AnswerInitialPath(status);
}

// After a good connect the status of GetCurrentDirectory takes over, so the lookup can still fail.
// The sink gets a path only with status 0, and the pointer is valid only during the call, so it
// must copy the text. Busy is cleared first, so the object already counts as idle when the sink
// hears.
void RemoteFileDialogOperation::AnswerInitialPath(uint32_t status)
{
    m_busy = false;
    VString folder;
    if (status == kStatusSuccess && m_connection)
        status = m_connection->GetCurrentDirectory(folder);
    if (!m_sink)
        return;
    std::wstring answer = Wide(folder.GetString());
    status = MapRemoteDialogStatus(status);
    m_sink->OnInitialPath(status, status == 0 ? answer.c_str() : nullptr);
}

void RemoteFileDialogOperation::CreateFolder(const wchar_t* parentPath, const wchar_t* name, uint32_t flag)
{
    m_busy = true;
    VString permissions;
    // Without a global configuration the permissions text stays empty.
    if (GetApp() && GetApp()->GetGlobalConfig())
        permissions = GetApp()->GetGlobalConfig()->GetText("Directory Permissions");
    FreshFileOperation();
    uint32_t status = m_fileOperation->CreateDirectory(Narrow(parentPath).c_str(), Narrow(name).c_str(),
                                                       permissions.GetString(),
                                                       flag ? FileOperation::kCreateParents : 0);
    if (status != kEngineOperationStarted)
        OnCreateDirectoryComplete(status);
}

void RemoteFileDialogOperation::OnCreateDirectoryComplete(uint32_t status)
{
    Later([this, status] {
        m_busy = false;
        if (m_sink)
            m_sink->OnCreateFolderComplete(MapRemoteDialogStatus(status));
    });
}

// Entries.

void RemoteFileDialogOperation::GetDisplayInfo(IUnknown* entry, RemoteEntryDisplayInfo* info)
{
    info->mask = RemoteEntryDisplayInfo::kText | RemoteEntryDisplayInfo::kIcon;
    info->icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    std::wstring text = entry ? Wide(AsEntry(entry)->GetName()) : std::wstring(L"New folder");
    info->text = text.c_str();
}

// Orders by the bytes of the full path, so "/Z" comes before "/a" and a folder before its
// contents. A null entry counts as the empty path and comes first.
int RemoteFileDialogOperation::CompareEntries(IUnknown* a, IUnknown* b)
{
    return PathOf(a).compare(PathOf(b));
}

bool RemoteFileDialogOperation::IsFolder(IUnknown* entry)
{
    return entry && AsEntry(entry)->IsDirectory();
}

bool RemoteFileDialogOperation::IsSameEntry(IUnknown* component, IUnknown* entry)
{
    return PathOf(component) == PathOf(entry);
}

bool RemoteFileDialogOperation::HasName(IUnknown* entry, const wchar_t* name)
{
    if (!entry)
        return false;
    IOperatingSystem* os = m_session ? m_session->GetOperatingSystem() : nullptr;
    std::string wanted = Narrow(name);
    const char* own = AsEntry(entry)->GetName();
    // Case is ignored only when the session's system says so: "Docs" then matches "docs". Without
    // a known system the names must match exactly.
    if (os && !os->IsCaseSensitive())
        return QString::fromUtf8(own).compare(QString::fromStdString(wanted), Qt::CaseInsensitive) == 0;
    return wanted == own;
}

bool RemoteFileDialogOperation::GetFullPath(IUnknown* entry, VUnicodeString& out)
{
    if (!entry)
        return false;
    std::wstring path = Wide(PathOf(entry).c_str());
    out = path.c_str();
    return true;
}

// Gives one entry per level from the top: "/home/ann/" loses its last slash and gives "/home" and
// "/home/ann". The root gives true with no entries, a relative or empty path false.
bool RemoteFileDialogOperation::SplitPath(const wchar_t* path, VArray<VUnknownPointer<IUnknown>>& out)
{
    std::string whole = Narrow(path);
    if (whole.empty() || whole[0] != '/')
        return false;
    while (whole.size() > 1 && whole.back() == '/')
        whole.pop_back();
    if (whole == "/")
        return true;
    // On the last round `at` is npos, so substr takes the whole path and the final level is added
    // before the return.
    for (size_t at = whole.find('/', 1);; at = whole.find('/', at + 1)) {
        out.Add(VUnknownPointer<IUnknown>(FolderEntry(whole.substr(0, at))));
        if (at == std::string::npos)
            return true;
    }
}

bool RemoteFileDialogOperation::JoinPath(const wchar_t* base, const wchar_t* path, VUnicodeString& out)
{
    std::string b = Narrow(base), p = Narrow(path);
    // An absolute path replaces the base and an empty one returns it; otherwise "/home" and "ann"
    // give "/home/ann", and "/" and "ann" give "/ann".
    std::string joined = p.empty() ? b : (p[0] == '/' ? p : (b == "/" ? "" : b) + "/" + p);
    std::wstring wide = Wide(joined.c_str());
    out = wide.c_str();
    return true;
}
