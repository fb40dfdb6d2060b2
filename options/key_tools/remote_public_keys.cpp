/*
 * Runs the list, add and remove requests of a public-key channel and turns its answers into view
 * changes. A request is claimed under a lock, sent, and given back when the server's status
 * arrives; a successful add or removal then starts a new listing. Channel callbacks mostly post
 * their results as notifications, which OnNotification hands to the view's virtual methods. Posted
 * events each carry a reference to this object, and errors and rows travel as heap records that
 * the receiver takes over.
 */
#include "options/key_tools/remote_public_keys.h"

#include <memory>

#include "foundation/reports/report_message.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_settings.h"
#include "ssh/transport/transport_interfaces.h"
#include "options/key_tools/upload_messages.h"

namespace SSH2 {

namespace {

// Indexed by State, so the order must follow the enum from kClosed (0) to kDeleting (5).
const uint32_t kStateTexts[] = {kMsgAssistantClosed, kMsgAssistantOpening, kMsgAssistantReady,
                                kMsgAssistantListing, kMsgAssistantAdding, kMsgAssistantDeleting};

}  // namespace

// One listed key on its way to the view. The key is null when the server named a type that could
// not be read.
struct RemotePublicKeys::Row {
    VString type, comment, fingerprint;
    std::unique_ptr<PublicKey> key;
};

RemotePublicKeys::RemotePublicKeys(const char* user, const char* host, IPacketPump* service)
    : m_service(AddRefPointer(service)), m_requestLock(new VCriticalSection)
{
    m_label = VString(user ? user : "") + "@" + (host ? host : "");
    Create();
}

RemotePublicKeys::~RemotePublicKeys()
{
    // The sink goes first, so that closing the channel cannot call back into an object being
    // destroyed.
    if (m_channel) {
        m_channel->SetSink(nullptr);
        m_channel->Close();
    }
    Shutdown();
}

VString RemotePublicKeys::TypeText(const char* algorithm)
{
    VStringI display;
    SSH::HostKeyNamesToDisplay(algorithm, &display);
    // An algorithm without a display name is shown under its protocol name.
    return display.IsEmpty() ? VString(algorithm) : VString(display.GetString());
}

VString RemotePublicKeys::CommentText(const VString& comment)
{
    VString text(comment);
    text.TrimLeft();
    text.TrimRight();
    // Each end loses at most one quote: "my key" in quotes becomes my key. A lone quote is emptied
    // here, which is why the next test checks for empty text again.
    if (!text.IsEmpty() && text[0] == '"')
        text = text.Mid(1);
    if (!text.IsEmpty() && text[text.GetLength() - 1] == '"')
        text = text.Left(text.GetLength() - 1);
    return text;
}

VString RemotePublicKeys::FingerprintText(PublicKey* key)
{
    VStringI text;
    key->GetFingerprint(&text, IsFipsModeEnabled() ? kFingerprintSha1 : kFingerprintMd5);
    return VString(text.GetString());
}

void RemotePublicKeys::Post(int code, int word, intptr_t data)
{
    // Each event holds this object until it is handled.
    AddRef();
    if (!PostNotification(code, word, data))
        Release();
}

template <class Record>
void RemotePublicKeys::PostRecord(int code, Record* record)
{
    // Owned here until the post succeeds; from then on the handler frees the record.
    std::unique_ptr<Record> owned(record);
    AddRef();
    if (PostNotification(code, 0, intptr_t(record)))
        owned.release();
    else
        Release();
}

void RemotePublicKeys::PostError(const VReportMessageParams& report)
{
    PostRecord(kNotifyError, new VReportMessageParams(report));
}

void RemotePublicKeys::PostState(int state) { Post(kNotifyState, state, 0); }

void RemotePublicKeys::Open()
{
    SetState(kOpening);
    m_channel = VUnknownPointer<IPublicKeyChannel>(CreatePublicKeyChannel(m_service.Get()));
    if (!m_channel)
        return;
    m_channel->SetSink(this);
    m_channel->Open();
}

void RemotePublicKeys::SetState(int state)
{
    m_state = state;
    // A state outside 0 to 5 shows the closed text, which keeps the table index in range.
    VReportMessageParams text(kStateTexts[state >= 0 && state <= 5 ? state : 0]);
    SetStatusText(VString(text.GetTextNoNewline()));
    UpdateControls();
}

void RemotePublicKeys::SetStatusText(const VString& text) { m_statusText = text; }

bool RemotePublicKeys::BeginRequest(int request)
{
    // Test and claim share one lock, so two callers cannot both find the channel idle.
    ScopedLock lock(m_requestLock);
    if (m_request != kReady)
        return false;
    m_request = request;
    return true;
}

int RemotePublicKeys::EndRequest()
{
    ScopedLock lock(m_requestLock);
    int request = m_request;
    m_request = kReady;
    return request;
}

void RemotePublicKeys::FailRequest(const VReportMessageParams& report)
{
    EndRequest();
    PostError(report);
    PostState(kReady);
}

bool RemotePublicKeys::Refresh()
{
    if (!m_channel || !BeginRequest(kListing))
        return false;
    // Busy state and clearing are queued before the list is requested, so they come ahead of the
    // rows it brings.
    PostState(kListing);
    Post(kNotifyClearRows, 0, 0);
    m_channel->List();
    return true;
}

void RemotePublicKeys::Close()
{
    SetState(kClosed);
    if (m_channel) {
        // Moved out before closing, so HasChannel is already false if the close calls back.
        VUnknownPointer<IPublicKeyChannel> channel = std::move(m_channel);
        channel->Close();
    }
    ClearKeys();
}

void RemotePublicKeys::AddKeyFromFile(const char* path)
{
    if (!m_channel)
        return;
    VReportMessageParams message;
    std::unique_ptr<PublicKey> key(LoadPublicKeyFile(path, false, message));
    if (!key) {
        PostError(message);
        return;
    }
    // The question comes before the claim: a declined key leaves no request waiting for a status.
    if (!ConfirmWeakKey(path) || !BeginRequest(kAdding))
        return;
    SetState(kAdding);
    if (!m_channel->Add(key.get()))
        FailRequest(VReportMessageParams(kErrKeyCorrupt));
}

void RemotePublicKeys::RemoveKey(PublicKey* key)
{
    if (!m_channel || !key || !BeginRequest(kDeleting))
        return;
    SetState(kDeleting);
    if (!m_channel->Remove(key))
        FailRequest(VReportMessageParams(kErrKeyCorrupt));
}

void RemotePublicKeys::OnReady() { Refresh(); }

void RemotePublicKeys::OnKey(PublicKey* key)
{
    VStringI comment;
    key->GetAttribute("Comment", &comment);
    PostRecord(kNotifyAddRow, new Row{TypeText(key->GetTypeName()), CommentText(VString(comment.GetString())),
                                      FingerprintText(key), std::unique_ptr<PublicKey>(DuplicatePublicKey(key))});
}

void RemotePublicKeys::OnUnsupportedKey(const char* algorithm, const wchar_t* comment)
{
    VReportMessageParams unsupported(kMsgUnsupportedKeyType);
    PostRecord(kNotifyAddRow, new Row{VString(algorithm ? algorithm : ""), CommentText(VString(comment ? comment : L"")),
                                      VString(unsupported.GetTextNoNewline()), nullptr});
}

void RemotePublicKeys::OnStatus(uint32_t code, const wchar_t* description, const char*)
{
    if (code != 0) {
        VReportMessageParams report;
        PublicKeyStatusMessage(code, description, report);
        FailRequest(report);
        return;
    }
    // After an add this returns kAdding and Refresh claims kListing; the listing's own status
    // returns kListing and falls through to ready.
    int answered = EndRequest();
    // Ready once the list that shows the change has come.
    if ((answered == kAdding || answered == kDeleting) && Refresh())
        return;
    PostState(kReady);
}

void RemotePublicKeys::OnServerText(const char* text)
{
    VReportMessageParams report(kMsgUploadServerText);
    report.AddTextArgument(text ? text : "");
    PostError(report);
}

void RemotePublicKeys::OnStartFailed(IReportMessageParams* error)
{
    // Set before the error is posted, so the view can tell that this error ends the window.
    m_closing = true;
    VReportMessageParams report;
    if (error)
        report.CopyFrom(error);
    PostError(report);
    Close();
}

void RemotePublicKeys::OnClosed(IReportMessageParams* error)
{
    if (m_closing)
        Post(kNotifyClosed, 1, 0);
    else
        // The server closed it: shown and ended as a failed start is.
        OnStartFailed(error);
}

int RemotePublicKeys::OnNotification(int code, int wparam, intptr_t lparam)
{
    ++m_handling;
    switch (code) {
    case kNotifyError:
        ShowError(reinterpret_cast<VReportMessageParams*>(lparam));
        break;
    case kNotifyState:
        SetState(wparam);
        break;
    case kNotifyClosed:
        OnClosedNotice();
        break;
    case kNotifyAddRow: {
        // The row is freed here, but its key is released to the view, which must delete it.
        std::unique_ptr<Row> row(reinterpret_cast<Row*>(lparam));
        AddKeyRow(row->type, row->comment, row->fingerprint, row->key.release());
        break;
    }
    case kNotifyClearRows:
        ClearKeys();
        break;
    default:
        --m_handling;
        return 0;
    }
    --m_handling;
    // The event's reference; may be the last.
    ++m_handling;
    // The count stays raised during Release, so a deletion it triggers sees the event still
    // running. Members are touched afterwards only if a reference is left.
    int32_t left = Release();
    if (left > 0)
        --m_handling;
    return 0;
}

}  // namespace SSH2
