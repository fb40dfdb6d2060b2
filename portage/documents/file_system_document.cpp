/*
 * Common ground of the documents: it turns busy state, status text and other events into hints
 * emitted through the UpdateView signal, and keeps the folder history and the column layout. The
 * constructor makes a default layout, Initialize loads the stored one, and OnCloseDocument writes
 * it back. Back and Forward work in two halves: a step moves the two history queues and sets a
 * flag, then either AddToHistory consumes the flag when the folder is shown or CancelHistoryStep
 * undoes the move.
 */
#include "portage/documents/file_system_document.h"

#include <QClipboard>
#include <QGuiApplication>

#include "config/model/global_config.h"
#include "config/profile_view_states.h"
#include "engine/base/app_services.h"
#include "foundation/text/wildcard.h"
#include "portage/documents/file_system_document_helper.h"
#include "portage/dragdrop/drop_data.h"

namespace {

const char kShowAttributes[] = "Display Attributes Column";

bool ShowsAttributes()
{
    IApp* app = GetApp();
    GlobalConfig* global = app ? app->GetGlobalConfig() : nullptr;
    return global && global->GetFlag(kShowAttributes);
}

}  // namespace

FileSystemDocument::FileSystemDocument(QObject* parent, DocumentTemplate* owner)
    : QAbstractItemModel(parent), FileSystemDocumentBase(owner), m_serial(GetApp() ? GetApp()->GetNextOperationId() : 1)
{
    if (m_serial == 0)
        m_serial = 1;
    // Views may set up their columns before the stored layout is read.
    m_columns = std::make_unique<ListColumnLayout>();
    m_columns->SetShowAttributes(ShowsAttributes());
}

FileSystemDocument::~FileSystemDocument() = default;

bool FileSystemDocument::Initialize()
{
    // Moved into the member only once Create has succeeded, so after a failure GetNotifier still
    // returns null.
    auto notifier = std::make_unique<FileSystemDocumentHelper>(this);
    if (!notifier->Create())
        return false;
    m_notifier = std::move(notifier);
    if (VProfileListViewState* state = GetListViewState())
        m_columns->Load(*state, ShowsAttributes());
    return true;
}

VProfileListViewState* FileSystemDocument::GetListViewState()
{
    // One object serves the whole process, so columns stored here by one document are what the
    // next one loads.
    static VProfileListViewState empty;
    return &empty;
}

void FileSystemDocument::OnCloseDocument()
{
    m_closing = true;
    // Stored by whoever owns the state; the layout only writes into it.
    VProfileListViewState* state = GetListViewState();
    if (m_columns && state)
        m_columns->Store(*state);
    TemplateDocument::OnCloseDocument();
}

void FileSystemDocument::OnGlobalConfigChanged(GlobalConfig& config)
{
    VProfileData* option = config.FindOption(kShowAttributes);
    if (m_columns && option && option->IsChanged())
        m_columns->SetShowAttributes(config.GetFlag(kShowAttributes));
}

void FileSystemDocument::OnWatchNotification(IUnknown*, const VTimeValue&) {}

void FileSystemDocument::OnNewFileRequested(const char* name)
{
    emit NewFileRequested(QString::fromUtf8(name ? name : ""));
}

void FileSystemDocument::UpdateAllViews(int hint, ViewUpdateData* data)
{
    emit UpdateView(hint, data);
}

void FileSystemDocument::SetBusy(bool busy)
{
    ViewUpdateData data;
    data.action = busy ? 1 : 0;
    UpdateAllViews(kHintBusyChanged, &data);
}

void FileSystemDocument::SetStatusText(const char* text)
{
    ViewUpdateData data;
    data.text = text ? text : "";
    UpdateAllViews(kHintStatusText, &data);
}

// One shown, two hidden, still reading gives "1 entry retrieved (plus 2 hidden entries) ..."; the
// dots go on last, after the hidden part.
void FileSystemDocument::SetEntryCountText(uint32_t shown, uint32_t hidden, bool reading)
{
    VString text;
    text.FormatMessage(shown == 1 ? "%1!u! entry" : "%1!u! entries", uintptr_t(shown));
    if (reading)
        text += " retrieved";
    if (hidden != 0) {
        VString more;
        more.FormatMessage(hidden == 1 ? " (plus %1!u! hidden entry)" : " (plus %1!u! hidden entries)",
                           uintptr_t(hidden));
        text += more;
    }
    if (reading)
        text += " ...";
    SetStatusText(text.GetString());
}

bool FileSystemDocument::IsItemVisible(const FileAttributes* item) const
{
    if (m_filter.IsEmpty() || item == nullptr)
        return true;
    return MatchFileNameWildcard(m_filter.GetString(), item->GetName(), m_caseSensitive);
}

void FileSystemDocument::AddToHistory(const char* path)
{
    // The same folder again (a refresh) keeps the way forward; a new one
    // not reached by Forward ends it.
    if (!m_navigatingBack && (m_backHistory.empty() || m_backHistory.front() != path)) {
        m_backHistory.push_front(VString(path));
        if (!m_navigatingForward)
            m_forwardHistory.clear();
    }
    m_navigatingBack = m_navigatingForward = false;
}

// With back C, B, A the step leaves back B, A and forward C, and returns B. CanGoBack asks for two
// entries, so a front remains after the pop.
bool FileSystemDocument::StepBack(VString& path)
{
    if (!CanGoBack())
        return false;
    m_forwardHistory.push_front(m_backHistory.front());
    m_backHistory.pop_front();
    path = m_backHistory.front();
    m_navigatingBack = true;
    return true;
}

// The path leaves the forward queue here and joins the back queue only when AddToHistory records
// it; the flag then keeps the rest of the forward queue.
bool FileSystemDocument::StepForward(VString& path)
{
    if (!CanGoForward())
        return false;
    path = m_forwardHistory.front();
    m_forwardHistory.pop_front();
    m_navigatingForward = true;
    return true;
}

// After StepBack the head of the forward queue is the folder left, so it moves back. After
// StepForward the path is in neither queue, so the caller must pass the one it was given.
void FileSystemDocument::CancelHistoryStep(const VString& path)
{
    if (m_navigatingBack && !m_forwardHistory.empty()) {
        m_backHistory.push_front(m_forwardHistory.front());
        m_forwardHistory.pop_front();
    } else if (m_navigatingForward) {
        m_forwardHistory.push_front(path);
    }
    m_navigatingBack = m_navigatingForward = false;
}

void FileSystemDocument::PutOnClipboard(const VString& text)
{
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.GetString(), text.GetLength()));
}

bool FileSystemDocument::ChooseDropMenu(int kind, const QPoint& point, int& effect, int32_t& transferMode)
{
    // transferMode is written only after a choice; a cancelled menu leaves the caller's value.
    int mode = -1;
    if (!RunDropMenu(DropMenuKind(kind), point, nullptr, effect, mode))
        return false;
    transferMode = mode;
    return true;
}
