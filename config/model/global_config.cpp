#include "config/model/global_config.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <set>

#include "config/model/ansi_colors.h"
#include "config/model/global_option_rows.h"
#include "config/model/product_identity.h"
#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "config/profile_path.h"
#include "config/profile_secrets.h"
#include "config/profile_store.h"
#include "config/profile_time.h"
#include "config/profile_view_states.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/time/time_functions.h"

const char kGlobalConfigVersion[] = "7B2F2717-85C8-4729-8394-3B7697039CEB";
const char kGlobalConfigPreviousVersion[] = "0311ABC6-1CDD-46fc-A08A-0D7C00242FCA";

namespace {

const char kGlobalKey[] = "Global";
const char kQuickSyncKey[] = "QuickSync";

#define FLAG TW_FLAG
#define NUMBER TW_NUMBER
#define TEXT TW_TEXT
#define OF_KIND TW_OF_KIND
#define STATE TW_STATE

const OptionRow kRows[] = {
    // Shared by the programs.
    TEXT("Version", kGlobalConfigVersion),
    FLAG("Auto Save Options", 1),
    TEXT("Locale", ""),
    {"MRU Count", kNumber, 4, nullptr, 0, kClamp, 0, 9},
    FLAG("Create Core Files", 0),
    FLAG("Keep Alive", 0),
    FLAG("Socket KeepAlive", 0),
    OF_KIND("Config Passphrase", kSecret),
    FLAG("Change Config Passphrase", 0),
    OF_KIND("Capstan Agent Keys ListView State", kListView),
    FLAG("Show Default Key Mappings", 0),
    FLAG("Suppress Mapped Key Is Default Warning", 0),
    OF_KIND("Custom Colors", kColors),
    FLAG("Enable Font Smoothing", 1),
    OF_KIND("ANSI Color RGB", kColors),
    FLAG("Treat CJK Ambiguous Chars As Wide", 0),
    {"Max Columns", kShort, 256, nullptr, 0, kClamp, 132, 32000},
    NUMBER("Max Scrollback Buffer Size", 128000),
    FLAG("Suppress Read Only Session Options Warning", 0),
    TEXT("Session Options Tree State", "1010000101010010"),
    TEXT("Session Options Tree Selected", "Session+"),

    // Connect dialog and session manager.
    FLAG("Show Connect Dialog", 1),
    FLAG("Show Quick Connect Dialog", 0),
    FLAG("Save New Connect Entries", 1),
    FLAG("Open Sessions In Tab", 1),
    FLAG("Single Instance", 0),
    FLAG("Launch New Windows in a Separate Process", 0),
    {"Use Dockable Session Manager", kFlag, 0, nullptr, kPerClient, kOnInTerminal, 0, 0},
    {"Show Session Manager", kFlag, 1, nullptr, kPerClient, kNoRule, 0, 0},
    {"Session Manager Window State", kDockState, 0, nullptr, kPerClient, kNoRule, 0, 0},
    OF_KIND("Connect Dialog Size", kPlacement),
    FLAG("New Session Uses Wizard", 1),
    FLAG("Suppress Multiple Sessions Warning", 0),
    FLAG("Suppress Edit Multiple Sessions Dialog", 0),
    {"Connect Dialog Sort Order", kNumber, 0, nullptr, 0, kSortOrder, 0, 0},
    FLAG("Show Details on Connect Dialog", 1),
    FLAG("Show Terminal Only Sessions", 1),
    FLAG("Show Transfer Only Sessions", 1),
    TEXT("Connect Expand Path", ""),
    FLAG("Is Expanded", 1),
    FLAG("Save Connect Dialog Folder State", 1),
    FLAG("Hide Dot Session Files", 1),
    {"Never Check For Updates", kFlag, 0, nullptr, kUpdatePrefix, kNoRule, 0, 0},
    {"Update Prompt Date", kDate, 0, nullptr, kUpdatePrefix, kNoRule, 0, 0},
    FLAG("Show Connect Bar", 1),
    FLAG("Use Keychain", 0),
    FLAG("Minimize To Tray", 0),
    FLAG("Show Confirm Disconnect Dialog", 1),
    FLAG("Show Connection Closed Dialog", 0),
    {"Show Toolbar", kFlag, 1, nullptr, kPerClient, kNoRule, 0, 0},
    {"Show Menu Bar", kFlag, 1, nullptr, kPerClient, kNoRule, 0, 0},
    {"Show Status Bar", kFlag, 1, nullptr, kPerClient, kNoRule, 0, 0},
    {"Use Auto Session", kFlag, 0, nullptr, kPerClient, kNoRule, 0, 0},
    {"Use Remembered Sessions", kFlag, 0, nullptr, kPerClient, kNoRule, 0, 0},
    {"Auto Session Name", kText, 0, "", kPerClient, kNoRule, 0, 0},
    TEXT("Remembered Sessions List", ""),   // session paths joined by ":"

    // The file-transfer programs.
    OF_KIND("Initial Local Folder", kPath),
    OF_KIND("Last Local Directory", kPath),
    OF_KIND("Default Download Directory", kPath),
    OF_KIND("Download Directory", kPath),
    OF_KIND("Cache Directory", kPath),
    TEXT("Anonymous Password", ""),
    FLAG("Disable Directory Tree Detection", 0),
    FLAG("Verify Retrieve File Status", 1),
    FLAG("Resolve Symbolic Links", 0),
    NUMBER("Bandwidth Limit", 0),
    {"Maximum Parallel Transfers", kNumber, 1, nullptr, 0, kClamp, 1, INT32_MAX},
    {"Transfer Type", kNumber, kTransferAutomatic, nullptr, 0, kDefaultOutside, 1, 3},
    NUMBER("Overwrite Action", kExistingFileAsk),
    FLAG("Use Default Transfer Type For All Files", 0),
    FLAG("Prompt to Resume on Connect", 1),
    FLAG("Close on Disconnect", 0),
    FLAG("Restore Session Directory", 0),
    NUMBER("Retry Attempts", 20),
    NUMBER("Retry Delay", 10),
    FLAG("Always Prompt For Auth Info", 0),
    FLAG("Display Seconds", 0),
    NUMBER("Remote Edit Upload Action", 0),
    FLAG("Remote Edit Upload On Modify V2", 1),
    FLAG("Move Files To Recycle Bin", 1),
    FLAG("Never Use Cached File for Remote Editing", 0),
    FLAG("Enable Log File", 0),
    OF_KIND("Log File", kPath),
    TEXT("File Permissions", ""),
    TEXT("Directory Permissions", ""),
    FLAG("Suspend Queued Transfers", 0),
    FLAG("Display Attributes Column", 0),
    FLAG("Display Folder Tree", 1),
    NUMBER("List View Number Style", 0),
    FLAG("Display Explorer Filenames", 0),
    FLAG("Hide Hidden Files", 0),
    FLAG("Local Window on Bottom or Right", 0),
    FLAG("Hide Dot Files", 1),
    FLAG("Display Local Time for Remote Files", 0),
    FLAG("Display Log", 1),
    FLAG("Save Session Window Attributes", 0),
    NUMBER("Log Buffer Size", 500),
    NUMBER("Transfer View Number Style", 2),
    {"Receive Buffer Size", kNumber, 65535, nullptr, 0, kSystemDefault, 0, 0},
    {"Send Buffer Size", kNumber, 65535, nullptr, 0, kSystemDefault, 0, 0},
    NUMBER("Data Connection Type", 2),
    FLAG("Disable Server To Server Transfers", 0),
    FLAG("FTP Enable Port Range", 0),
    {"FTP Port Range Minimum", kPort, 1025, nullptr, 0, kNoRule, 0, 0},
    {"FTP Port Range Maximum", kPort, 65535, nullptr, 0, kNoRule, 0, 0},
    OF_KIND("Certificate Path", kPath),
    OF_KIND("Connect Sound File", kPath),
    OF_KIND("Disconnect Sound File", kPath),
    OF_KIND("Transfer Complete Sound File", kPath),
    OF_KIND("Error Sound File", kPath),
    OF_KIND("MainFrame Window Size", kPlacement),
    OF_KIND("LocalFrame Window Size", kPlacement),
    OF_KIND("RemoteFrame Window Size", kPlacement),
    NUMBER("Portage Toolbar Style", 2),
    FLAG("Portage Use Small Size Toolbar Icons", 1),
    FLAG("Show Transfer Queue Window", 1),
    FLAG("Close Button On Tabs", 1),
    // Tabs, side by side, a split remembered without a size: the first
    // session window opens beside the local window, the two halves equal.
    STATE("Portage Tab State V2", kTabState, "1,1,0;-1"),
    OF_KIND("Portage Local Tab State", kTabState),
    OF_KIND("Portage Remote Tab State", kTabState),
    OF_KIND("Local ListView State", kListView),
    OF_KIND("Remote ListView State", kListView),
    STATE("Local ExplorerFrame State", kExplorerFrame, "1,-1,200"),
    STATE("Remote ExplorerFrame State", kExplorerFrame, "1,1000,200"),
    OF_KIND("Portage Bookmarks", kList),
    NUMBER("Log Topic Request Text Color", -1),
    NUMBER("Log Topic Response Text Color", -1),
    NUMBER("Log Topic Information Text Color", -1),
    NUMBER("Log Topic Warning Text Color", -1),
    NUMBER("Log Topic Error Text Color", -1),
    {"Use Previous QuickSync Settings", kByte, 0, nullptr, 0, kNoRule, 0, 0},
    TEXT("Open With Program Title", "Notepad"),
    NUMBER("Open With Transfer Type", 1),
    OF_KIND("SyncDBDialog ListView State", kListView),
    OF_KIND("Synchronize ListView State", kListView),
    OF_KIND("Transfer Queue State", kListView),
    OF_KIND("Synchronize Window Placement", kPlacement),
    OF_KIND("Transfer Window Placement", kPlacement),
    STATE("Synchronize ExplorerFrame State", kExplorerFrame, "1,0,-1"),
    NUMBER("Transfer Queue Height", 150),
    FLAG("Refresh After All Transfers Complete", 0),
    // Names and defaults of our own (nothing else names them), seconds:
    // the connections' idle time-out and the polled folder watches, 0 or
    // less for none; "Timeout" is the FTP QUIT wait and the watch restart
    // delay. "Idle Timeout" is taken by the terminal sessions.
    NUMBER("Connection Idle Timeout", 0),
    NUMBER("Directory Watch Interval", 0),
    NUMBER("Timeout", 30),
    {"Retain File Version Number", kByte, 0, nullptr, 0, kNoRule, 0, 0},
};

#undef FLAG
#undef NUMBER
#undef TEXT
#undef OF_KIND
#undef STATE

VWindowPlacement BlankPlacement()
{
    VWindowPlacement placement;
    placement.length = sizeof placement;
    placement.flags = placement.showCommand = 0;
    placement.minX = placement.minY = placement.maxX = placement.maxY = 0;
    placement.left = placement.top = placement.right = placement.bottom = 0;
    return placement;
}

typedef VProfile2<VWindowPlacement, VProfileBinary> PlacementValue;
typedef VProfile2<CustomColors, VProfileBinary> ColorsValue;
typedef VProfile2<DockWindowState, VProfileBinary> DockStateValue;

// A new value of the kind, not yet read.
VProfileData* CreateValue(OptionKind kind)
{
    switch (kind) {
    case kFlag: return new VProfile<bool>;
    case kNumber: return new VProfile<int32_t>;
    case kShort: return new VProfile<int16_t>;
    case kPort: return new VProfile<uint16_t>;
    case kByte: return new VProfile<unsigned char>;
    case kText:
    case kEdgeOffset: return new VProfileString;
    case kPath: return new ProfilePath;
    case kSecret: return new VProfileEncryptedString;
    case kListView: return new VProfileListViewState;
    case kTabState: return new VProfileTabState;
    case kExplorerFrame: return new VProfileExplorerFrameState;
    case kPlacement: return new PlacementValue;
    case kColors: return new ColorsValue;
    case kList: return new VProfileStringList;
    case kDate: return new VProfileTime;
    case kDockState: return new DockStateValue;
    }
    return nullptr;
}

// The current value becomes the saved one without touching the modified
// mark, for a rule applied to what was read.
template <class T>
void Settle(VProfile<T>& value, T settled)
{
    bool modified = value.IsModified();
    value.SetValue(settled);
    value.Commit();
    value.SetModified(modified);
}

// Binds the value of type V to the name and reads it.
template <class V, class T>
V& LoadValue(VProfileData* value, const char* name, VProfileKey* key, const T& fallback)
{
    V& typed = *static_cast<V*>(value);
    typed.SetName(name);
    typed.Load(key, fallback);
    return typed;
}

int32_t ApplyRule(const OptionRow& row, int32_t value)
{
    switch (row.rule) {
    case kClamp: return value < row.low ? row.low : value > row.high ? row.high : value;
    case kDefaultOutside: return value < row.low || value > row.high ? row.number : value;
    case kSystemDefault: return value <= 0 ? -1 : value;
    case kLowByte: return value & 0xFF;
    default: return value;
    }
}

// An older tab-state text has five numbers and no ";".
bool IsOldTabStateText(const char* text) { return *text && !strchr(text, ';'); }

FILETIME Now() { return UnixTimeToFileTime(VTimeValue(time(nullptr))); }

// The shared rows, then the terminal client's; one file serves both.
const std::vector<const OptionRow*>& AllRows()
{
    static const std::vector<const OptionRow*> rows = [] {
        std::vector<const OptionRow*> all;
        for (const OptionRow& row : kRows)
            all.push_back(&row);
        for (size_t i = 0; i < kTerminalRowCount; i++)
            all.push_back(&kTerminalRows[i]);
        return all;
    }();
    return rows;
}

// "-0" and "12": an offset and whether it counts from the far edge. False
// for anything else.
bool ParseEdgeOffset(const char* text, int32_t& offset, bool& fromEdge)
{
    fromEdge = *text == '-';
    const char* digits = text + (fromEdge ? 1 : 0);
    if (!*digits || strlen(digits) > 9)
        return false;
    for (const char* p = digits; *p; p++)
        if (*p < '0' || *p > '9')
            return false;
    offset = int32_t(strtol(digits, nullptr, 10));
    return true;
}

}  // namespace

bool DockWindowState::operator!=(const DockWindowState& other) const
{
    return memcmp(this, &other, sizeof other) != 0;
}

struct GlobalConfig::Option {
    const OptionRow* row;
    VString storedName;
    std::unique_ptr<VProfileData> value;
};

// A stored value set aside while the command line's is in use.
struct GlobalConfig::Aside {
    GlobalOverride option;
    std::vector<std::pair<Option*, VString>> texts;
    std::vector<std::pair<Option*, int32_t>> numbers;
};

GlobalConfig::GlobalConfig(VProfileKey* root, int productId)
    : m_productId(productId >= 0 ? productId : GetStoredProductId() >= 0 ? GetStoredProductId() : ::GetProductId()),
      m_quickSyncSet(false), m_closingAll(false)
{
    Reload(root);
}

GlobalConfig::~GlobalConfig() {}

bool GlobalConfig::IsFileClient() const { return m_productId == kProductFileClient; }

VString GlobalConfig::GetStoredName(const char* name) const
{
    Option* option = Find(name);
    return option ? option->storedName : VString(name ? name : "");
}

void GlobalConfig::Reload(VProfileKey* root)
{
    ScopedLock guard(&m_lock);
    m_aside.clear();
    if (root && root->SubKeyExists(kGlobalKey)) {
        VProfileKey key(*root, kGlobalKey, 0);
        Load(&key);
        m_printer.Load(&key);
        m_quickSync = SynchronizeProfile();
        m_quickSync.name = kQuickSyncKey;
        if (key.SubKeyExists(kQuickSyncKey)) {
            VProfileKey quick(key, kQuickSyncKey, 0);
            m_quickSync.Read(quick);
        }
    } else {
        Load(nullptr);
        m_printer.Load(nullptr);
        m_quickSync = SynchronizeProfile();
        m_quickSync.name = kQuickSyncKey;
    }
    m_colorSchemes.Load(root);
}

void GlobalConfig::Load(VProfileKey* key)
{
    std::set<std::string> present;
    if (key)
        for (const VString& name : ListKeyNames(*key, true))
            present.insert(name.GetString());
    const bool fileClient = IsFileClient();
    // A reload reads into the same values, so that pointers to them hold.
    const bool fresh = m_options.empty();
    size_t index = 0;
    for (const OptionRow* each : AllRows()) {
        const OptionRow& row = *each;
        if (fresh) {
            m_options.emplace_back(new Option{&row, VString(row.name), nullptr});
            m_options.back()->value.reset(CreateValue(row.kind));
            // The program never changes, so neither does the stored name.
            Option* made = m_options.back().get();
            if (row.traits & kPerClient && fileClient)
                made->storedName = VString(row.name) + " PRTG";
            if (row.traits & kUpdatePrefix)
                made->storedName = VString(fileClient ? "PRTG " : "HLY ") + row.name;
        }
        Option* option = m_options[index++].get();
        const char* name = option->storedName.GetString();
        VProfileData* value = option->value.get();
        std::string bound = name;
        switch (row.kind) {
        case kFlag: {
            bool fallback = row.rule == kOnInTerminal ? !fileClient : row.number != 0;
            if (row.rule == kOlderName && !present.count(name) && present.count(row.text)) {
                DWORD older = 0;
                key->QueryDword(row.text, older);
                fallback = older != 0;
                // Stays marked, so that it moves to the new name.
                bound = row.text;
            }
            LoadValue<VProfile<bool>>(value, name, key, fallback);
            break;
        }
        case kNumber: {
            int32_t fallback = row.number;
            if (row.rule == kSortOrder && !present.count(name) && present.count("Sort Alphabetical")) {
                DWORD alphabetical = 1;
                key->QueryDword("Sort Alphabetical", alphabetical);
                fallback = alphabetical ? 0 : 2;
            }
            auto& number = LoadValue<VProfile<int32_t>>(value, name, key, fallback);
            Settle(number, ApplyRule(row, number.GetValue()));
            break;
        }
        case kShort: {
            auto& number = LoadValue<VProfile<int16_t>>(value, name, key, int16_t(row.number));
            DWORD stored = 0;
            if (key && present.count(name) && key->QueryDword(name, stored))
                Settle(number, int16_t(ApplyRule(row, int32_t(stored))));
            break;
        }
        case kPort:
            LoadValue<VProfile<uint16_t>>(value, name, key, uint16_t(row.number));
            break;
        case kByte:
            LoadValue<VProfile<unsigned char>>(value, name, key, (unsigned char)row.number);
            break;
        case kText:
            LoadValue<VProfileString>(value, name, key, row.text);
            break;
        case kEdgeOffset: {
            auto& text = LoadValue<VProfileString>(value, name, key, row.text);
            int32_t offset;
            bool fromEdge;
            // What does not read is the default, written back.
            if (!ParseEdgeOffset(text.GetString(), offset, fromEdge))
                SetRewrittenValue(text, row.text);
            break;
        }
        case kPath: {
            auto* path = static_cast<ProfilePath*>(value);
            path->LoadNamed(key, name, row.text);
            path->AnchorAtConfigFolder();
            bound = std::string(name) + " V2";
            // A value found only under the older name stays marked, so that
            // it moves to the new one.
            if (present.count(name))
                bound = name;
            break;
        }
        case kSecret:
            static_cast<VProfileEncryptedString*>(value)->LoadNamed(key, name, row.text);
            break;
        case kListView: {
            auto* view = static_cast<VProfileListViewState*>(value);
            view->LoadNamed(key, name, row.text);
            // A save rebuilds the text from the fields: start from that text.
            bool modified = view->IsModified();
            view->SetText(view->GetText().GetString());
            view->Commit();
            view->SetModified(modified);
            break;
        }
        case kTabState: {
            auto* tabs = static_cast<VProfileTabState*>(value);
            tabs->LoadNamed(key, name, row.text);
            if (IsOldTabStateText(tabs->GetString())) {
                VString converted;
                VProfileTabState::ConvertOldText(tabs->GetString(), converted);
                tabs->SetText(converted.GetString());
                tabs->Commit();
            }
            break;
        }
        case kExplorerFrame:
            static_cast<VProfileExplorerFrameState*>(value)->LoadNamed(key, name, row.text);
            break;
        case kPlacement: {
            // A record of another size is the blank one, written back.
            auto* placement = static_cast<PlacementValue*>(value);
            placement->SetName(name);
            LoadExactRecord(*placement, key, BlankPlacement());
            break;
        }
        case kColors:
            LoadValue<ColorsValue>(value, name, key,
                                   strcmp(row.name, "ANSI Color RGB") == 0 ? kDefaultAnsiColors : CustomColors{});
            break;
        case kList:
            LoadValue<VProfileStringList>(value, name, key, VStringArray());
            break;
        case kDate: {
            auto* date = static_cast<VProfileTime*>(value);
            date->SetName(name);
            date->SetValue(FILETIME{0, 0});
            date->Read(key);
            date->Commit();
            date->SetModified(false);
            break;
        }
        case kDockState: {
            // An empty or partial stored value is the default record,
            // written back.
            auto* state = static_cast<DockStateValue*>(value);
            state->SetName(name);
            LoadExactRecord(*state, key, DockWindowState());
            break;
        }
        }
        // A default is not a change: only what the user changes is written.
        if (!present.count(bound))
            value->SetModified(false);
    }
    // Settings are read by name per file of a transfer; the first option
    // answering to a name (row or stored name) wins, as in a scan in order.
    // Names never change after the first load, and readers take no lock,
    // so the index is made once and never rebuilt under them.
    if (!fresh)
        return;
    for (const auto& option : m_options) {
        m_index.emplace(option->row->name, option.get());
        m_index.emplace(std::string_view(option->storedName.GetString(), size_t(option->storedName.GetLength())),
                        option.get());
    }
}

GlobalConfig::Option* GlobalConfig::Find(const char* name) const
{
    if (!name)
        return nullptr;
    const auto found = m_index.find(name);
    return found != m_index.end() ? found->second : nullptr;
}

VProfileData* GlobalConfig::FindOption(const char* name) const
{
    Option* option = Find(name);
    return option ? option->value.get() : nullptr;
}

bool GlobalConfig::Save(VProfileKey* root, bool force, bool bothClients)
{
    if (!root)
        return false;
    ScopedLock guard(&m_lock);
    VProfileKey key(*root, kGlobalKey, kProfileKeyCreate);
    if (!key.IsWritable())
        return false;
    key.SetFlag(bothClients);
    // The stored values go back in for the write, the command line's stay.
    std::vector<std::pair<Option*, VString>> texts;
    std::vector<std::pair<Option*, int32_t>> numbers;
    for (const auto& aside : m_aside) {
        for (const auto& held : aside->texts) {
            texts.push_back({held.first, GetText(held.first->row->name)});
            SetText(held.first->row->name, held.second.GetString());
        }
        for (const auto& held : aside->numbers) {
            numbers.push_back({held.first, GetNumber(held.first->row->name)});
            SetNumber(held.first->row->name, held.second);
        }
    }
    SaveOptions(key, force);
    if (m_quickSyncSet) {
        VProfileKey quick(key, kQuickSyncKey, 0);
        m_quickSync.Write(quick);
    }
    for (const auto& held : texts)
        SetText(held.first->row->name, held.second.GetString());
    for (const auto& held : numbers)
        SetNumber(held.first->row->name, held.second);
    return true;
}

void GlobalConfig::SaveOptions(VProfileKey& key, bool force)
{
    for (const auto& option : m_options)
        if (!(option->row->traits & kReadOnly))
            option->value->Save(&key, force);
    m_printer.Save(&key, force);
}

bool GlobalConfig::SaveUpdatePromptDate(VProfileKey* root)
{
    if (!root)
        return false;
    ScopedLock guard(&m_lock);
    VProfileKey key(*root, kGlobalKey, kProfileKeyCreate);
    if (!key.IsWritable())
        return false;
    Option* date = Find("Update Prompt Date");
    Option* never = Find("Never Check For Updates");
    static_cast<VProfileTime*>(date->value.get())->SetValue(Now());
    date->value->Save(&key, true);
    never->value->Save(&key, true);
    return true;
}

int32_t GlobalConfig::GetConnectionIdleTimeout() const
{
    int32_t seconds = GetNumber("Connection Idle Timeout");
    return seconds > 0 ? seconds : 0;
}

int32_t GlobalConfig::GetDirectoryWatchInterval() const
{
    int32_t seconds = GetNumber("Directory Watch Interval");
    return seconds > 0 ? seconds : 0;
}

SynchronizeProfile GlobalConfig::GetQuickSync() const
{
    ScopedLock guard(&m_lock);
    return m_quickSync;
}

void GlobalConfig::SetQuickSync(const SynchronizeProfile& profile)
{
    ScopedLock guard(&m_lock);
    m_quickSync.Assign(profile);
    m_quickSync.name = kQuickSyncKey;
}

void GlobalConfig::CommitAll()
{
    for (const auto& option : m_options)
        option->value->Commit();
    m_printer.Commit();
}

void GlobalConfig::RevertAll()
{
    for (const auto& option : m_options)
        option->value->Revert();
    m_printer.Revert();
}

bool GlobalConfig::IsModified() const
{
    for (const auto& option : m_options)
        if (option->value->IsChanged() || option->value->IsModified())
            return true;
    return m_printer.IsModified();
}

bool GlobalConfig::GetFlag(const char* name) const
{
    Option* option = Find(name);
    if (!option || option->row->kind != kFlag)
        return false;
    return static_cast<VProfile<bool>*>(option->value.get())->GetValue();
}

void GlobalConfig::SetFlag(const char* name, bool value)
{
    Option* option = Find(name);
    if (option && option->row->kind == kFlag)
        static_cast<VProfile<bool>*>(option->value.get())->SetValue(value);
}

int32_t GlobalConfig::GetNumber(const char* name) const
{
    Option* option = Find(name);
    if (!option)
        return 0;
    VProfileData* value = option->value.get();
    switch (option->row->kind) {
    case kFlag: return static_cast<VProfile<bool>*>(value)->GetValue() ? 1 : 0;
    case kNumber: return static_cast<VProfile<int32_t>*>(value)->GetValue();
    case kShort: return static_cast<VProfile<int16_t>*>(value)->GetValue();
    case kPort: return static_cast<VProfile<uint16_t>*>(value)->GetValue();
    case kByte: return static_cast<VProfile<unsigned char>*>(value)->GetValue();
    case kEdgeOffset: {
        int32_t offset = 0;
        bool fromEdge;
        ParseEdgeOffset(static_cast<VProfileString*>(value)->GetString(), offset, fromEdge);
        return offset;
    }
    default: return 0;
    }
}

void GlobalConfig::SetNumber(const char* name, int32_t number)
{
    Option* option = Find(name);
    if (!option)
        return;
    VProfileData* value = option->value.get();
    switch (option->row->kind) {
    case kFlag: static_cast<VProfile<bool>*>(value)->SetValue(number != 0); break;
    case kNumber:
        if (option->row->rule == kSystemDefault)
            number = ApplyRule(*option->row, number);
        static_cast<VProfile<int32_t>*>(value)->SetValue(number);
        break;
    case kShort: static_cast<VProfile<int16_t>*>(value)->SetValue(int16_t(number)); break;
    case kPort: static_cast<VProfile<uint16_t>*>(value)->SetValue(uint16_t(number)); break;
    case kByte: static_cast<VProfile<unsigned char>*>(value)->SetValue((unsigned char)number); break;
    default: break;
    }
}

VString GlobalConfig::GetText(const char* name) const
{
    Option* option = Find(name);
    if (!option)
        return VString();
    VProfileData* value = option->value.get();
    switch (option->row->kind) {
    case kText:
    case kEdgeOffset:
    case kPath: return static_cast<VProfileString*>(value)->GetValue();
    case kSecret: return static_cast<VProfileEncryptedString*>(value)->GetStoredText();
    case kListView: return static_cast<VProfileListViewState*>(value)->GetText();
    case kTabState: return static_cast<VProfileTabState*>(value)->GetText();
    case kExplorerFrame: return static_cast<VProfileExplorerFrameState*>(value)->GetText();
    default: return VString();
    }
}

void GlobalConfig::SetText(const char* name, const char* text)
{
    Option* option = Find(name);
    if (!option)
        return;
    text = text ? text : "";
    VProfileData* value = option->value.get();
    switch (option->row->kind) {
    case kText:
    case kPath: static_cast<VProfileString*>(value)->SetValue(text); break;
    case kSecret: static_cast<VProfileEncryptedString*>(value)->SetEncryptedText(text); break;
    case kListView: static_cast<VProfileListViewState*>(value)->SetText(text); break;
    case kTabState: static_cast<VProfileTabState*>(value)->SetText(text); break;
    case kExplorerFrame: static_cast<VProfileExplorerFrameState*>(value)->SetText(text); break;
    default: break;
    }
}

VStringArray GlobalConfig::GetList(const char* name) const
{
    Option* option = Find(name);
    if (!option || option->row->kind != kList)
        return VStringArray();
    return static_cast<VProfileStringList*>(option->value.get())->GetValue();
}

void GlobalConfig::SetList(const char* name, const VStringArray& list)
{
    Option* option = Find(name);
    if (option && option->row->kind == kList)
        static_cast<VProfileStringList*>(option->value.get())->SetValue(list);
}

CustomColors GlobalConfig::GetColors(const char* name) const
{
    Option* option = Find(name);
    if (!option || option->row->kind != kColors)
        return CustomColors{};
    return static_cast<ColorsValue*>(option->value.get())->GetValue();
}

void GlobalConfig::SetColors(const char* name, const CustomColors& colors)
{
    Option* option = Find(name);
    if (option && option->row->kind == kColors)
        static_cast<ColorsValue*>(option->value.get())->SetValue(colors);
}

DockWindowState GlobalConfig::GetDockWindowState() const
{
    Option* option = Find("Session Manager Window State");
    return static_cast<DockStateValue*>(option->value.get())->GetValue();
}

VProfileTabState* GlobalConfig::GetTabState(const char* name)
{
    Option* option = Find(name);
    if (!option || option->row->kind != kTabState)
        return nullptr;
    return static_cast<VProfileTabState*>(option->value.get());
}

VProfileListViewState* GlobalConfig::GetListViewState(const char* name)
{
    Option* option = Find(name);
    if (!option || option->row->kind != kListView)
        return nullptr;
    return static_cast<VProfileListViewState*>(option->value.get());
}

void GlobalConfig::SetDockWindowState(const DockWindowState& state)
{
    Option* option = Find("Session Manager Window State");
    static_cast<DockStateValue*>(option->value.get())->SetValue(state);
    option->value->SetModified(true);
}

bool GlobalConfig::GetPlacement(const char* name, VWindowPlacement& placement) const
{
    Option* option = Find(name);
    if (!option || option->row->kind != kPlacement)
        return false;
    placement = static_cast<PlacementValue*>(option->value.get())->GetValue();
    return true;
}

void GlobalConfig::SetPlacement(const char* name, const VWindowPlacement& placement)
{
    Option* option = Find(name);
    if (option && option->row->kind == kPlacement)
        static_cast<PlacementValue*>(option->value.get())->SetValue(placement);
}

bool GlobalConfig::GetEdgeOffset(const char* name, int32_t& offset) const
{
    offset = 0;
    Option* option = Find(name);
    bool fromEdge = false;
    if (option && option->row->kind == kEdgeOffset)
        ParseEdgeOffset(static_cast<VProfileString*>(option->value.get())->GetString(), offset, fromEdge);
    return fromEdge;
}

void GlobalConfig::SetEdgeOffset(const char* name, int32_t offset, bool fromEdge)
{
    Option* option = Find(name);
    if (!option || option->row->kind != kEdgeOffset)
        return;
    char text[16];
    snprintf(text, sizeof text, "%s%d", fromEdge ? "-" : "", offset < 0 ? -offset : offset);
    static_cast<VProfileString*>(option->value.get())->SetValue(text);
}

void GlobalConfig::SetLogFile(bool enabled, const char* path)
{
    SetFlag("Enable Log File", enabled);
    SetText("Log File", path);
}

std::vector<const char*> GlobalConfig::OverrideNames(GlobalOverride option) const
{
    switch (option) {
    case kOverrideTransferType: return {"Transfer Type"};
    case kOverrideOverwriteAction: return {"Overwrite Action"};
    case kOverrideLogFile: return {"Enable Log File", "Log File"};
    case kOverrideRetryAttempts: return {"Retry Attempts"};
    case kOverrideRetryDelay: return {"Retry Delay"};
    }
    return {};
}

void GlobalConfig::UseCommandLineValue(GlobalOverride option, bool use)
{
    ScopedLock guard(&m_lock);
    for (auto it = m_aside.begin(); it != m_aside.end(); ++it) {
        if ((*it)->option != option)
            continue;
        if (use)
            return;
        for (const auto& held : (*it)->texts)
            SetText(held.first->row->name, held.second.GetString());
        for (const auto& held : (*it)->numbers)
            SetNumber(held.first->row->name, held.second);
        m_aside.erase(it);
        return;
    }
    if (!use)
        return;
    std::unique_ptr<Aside> aside(new Aside{option, {}, {}});
    for (const char* name : OverrideNames(option)) {
        Option* held = Find(name);
        if (!held)
            continue;
        if (held->row->kind == kPath)
            aside->texts.push_back({held, GetText(name)});
        else
            aside->numbers.push_back({held, GetNumber(name)});
    }
    m_aside.push_back(std::move(aside));
}

bool GlobalConfig::IsCommandLineValueInUse(GlobalOverride option) const
{
    ScopedLock guard(&m_lock);
    for (const auto& aside : m_aside)
        if (aside->option == option)
            return true;
    return false;
}

namespace {

// What the command line set, for a configuration not yet loaded.
struct CommandLineValues {
    bool hasTransferType = false;
    int transferType = 0;
    bool hasOverwriteAction = false;
    ExistingFileAction overwriteAction = kExistingFileAsk;
    bool hasRetryAttempts = false;
    int retryAttempts = 0;
    bool hasRetryDelay = false;
    int retryDelay = 0;
    bool hasLogFile = false;
    bool logFileEnabled = false;
    std::string logFile;
};

VCriticalSection& GlobalLock()
{
    static VCriticalSection* lock = new VCriticalSection;
    return *lock;
}

std::unique_ptr<GlobalConfig> g_config;
// g_config once made, for the lookups that need no lock; cleared before it goes.
std::atomic<GlobalConfig*> g_madeConfig{nullptr};
CommandLineValues g_commandLine;

// The value goes into the configuration as the command line's.
template <class Apply>
void Override(GlobalConfig& config, GlobalOverride option, Apply apply)
{
    config.UseCommandLineValue(option, true);
    apply(config);
}

void ApplyCommandLine(GlobalConfig& config)
{
    const CommandLineValues& values = g_commandLine;
    if (values.hasTransferType)
        Override(config, kOverrideTransferType, [&](GlobalConfig& c) { c.SetTransferType(values.transferType); });
    if (values.hasOverwriteAction)
        Override(config, kOverrideOverwriteAction,
                 [&](GlobalConfig& c) { c.SetOverwriteAction(values.overwriteAction); });
    if (values.hasRetryAttempts)
        Override(config, kOverrideRetryAttempts, [&](GlobalConfig& c) { c.SetRetryAttempts(values.retryAttempts); });
    if (values.hasRetryDelay)
        Override(config, kOverrideRetryDelay, [&](GlobalConfig& c) { c.SetRetryDelay(values.retryDelay); });
    if (values.hasLogFile)
        Override(config, kOverrideLogFile,
                 [&](GlobalConfig& c) { c.SetLogFile(values.logFileEnabled, values.logFile.c_str()); });
}

void ReadFromDefaultStore(GlobalConfig& config)
{
    VProfileStore store(nullptr);
    config.Reload(store.GetRootKey());
}

}  // namespace

ISynchObject* GetGlobalConfigLock() { return &GlobalLock(); }

GlobalConfig* GetGlobalConfig() { return GetGlobalConfig(-1); }

GlobalConfig* GetGlobalConfig(int productId)
{
    if (GlobalConfig* made = g_madeConfig.load(std::memory_order_acquire))
        return made;
    ScopedLock guard(&GlobalLock());
    if (!g_config) {
        VProfileStore store(nullptr);
        g_config.reset(new GlobalConfig(store.GetRootKey(), productId));
        ApplyCommandLine(*g_config);
        g_madeConfig.store(g_config.get(), std::memory_order_release);
    }
    return g_config.get();
}

void ReloadGlobalConfig()
{
    ScopedLock guard(&GlobalLock());
    if (!g_config)
        return;
    ReadFromDefaultStore(*g_config);
    ApplyCommandLine(*g_config);
}

void ReloadGlobalConfig(IOpenOptionsDialog* openDialog, GlobalConfig*& config)
{
    if (openDialog) {
        VReportMessageParams warning(kMsgGlobalSettingsChangedOutside);
        openDialog->EndForReload(warning);
    }
    ReloadGlobalConfig();
    config = GetGlobalConfig();
}

void ReloadGlobalConfiguration() { ReloadGlobalConfig(); }

void ReleaseGlobalConfig()
{
    ScopedLock guard(&GlobalLock());
    g_madeConfig.store(nullptr, std::memory_order_release);
    g_config.reset();
}

bool SaveGlobalConfig(bool force, bool bothClients)
{
    ScopedLock guard(&GlobalLock());
    if (!g_config)
        return false;
    VProfileStore store(nullptr);
    return g_config->Save(store.GetRootKey(), force, bothClients);
}

namespace {

template <class T>
void SetFromCommandLine(bool CommandLineValues::*has, T CommandLineValues::*slot, T value, GlobalOverride option,
                        void (GlobalConfig::*set)(T))
{
    ScopedLock guard(&GlobalLock());
    g_commandLine.*has = true;
    g_commandLine.*slot = value;
    if (g_config)
        Override(*g_config, option, [&](GlobalConfig& c) { (c.*set)(value); });
}

template <class T>
T FromConfigOrCommandLine(T (GlobalConfig::*get)() const, bool CommandLineValues::*has,
                          T CommandLineValues::*slot, T fallback)
{
    ScopedLock guard(&GlobalLock());
    if (g_config)
        return (g_config.get()->*get)();
    return g_commandLine.*has ? g_commandLine.*slot : fallback;
}

}  // namespace

void SetCommandLineTransferType(int type)
{
    SetFromCommandLine(&CommandLineValues::hasTransferType, &CommandLineValues::transferType, type,
                       kOverrideTransferType, &GlobalConfig::SetTransferType);
}

void SetCommandLineRetryAttempts(int count)
{
    SetFromCommandLine(&CommandLineValues::hasRetryAttempts, &CommandLineValues::retryAttempts, count,
                       kOverrideRetryAttempts, &GlobalConfig::SetRetryAttempts);
}

void SetCommandLineRetryDelay(int seconds)
{
    SetFromCommandLine(&CommandLineValues::hasRetryDelay, &CommandLineValues::retryDelay, seconds,
                       kOverrideRetryDelay, &GlobalConfig::SetRetryDelay);
}

void SetOverwriteAction(ExistingFileAction action)
{
    SetFromCommandLine(&CommandLineValues::hasOverwriteAction, &CommandLineValues::overwriteAction, action,
                       kOverrideOverwriteAction, &GlobalConfig::SetOverwriteAction);
}

void SetCommandLineLogFile(bool enabled, const char* path)
{
    ScopedLock guard(&GlobalLock());
    g_commandLine.hasLogFile = true;
    g_commandLine.logFileEnabled = enabled;
    g_commandLine.logFile = path ? path : "";
    if (g_config)
        Override(*g_config, kOverrideLogFile, [&](GlobalConfig& c) { c.SetLogFile(enabled, path); });
}

void ResetCommandLineValues()
{
    ScopedLock guard(&GlobalLock());
    g_commandLine = CommandLineValues();
}

int GetRetryAttempts()
{
    return FromConfigOrCommandLine(&GlobalConfig::GetRetryAttempts, &CommandLineValues::hasRetryAttempts,
                                   &CommandLineValues::retryAttempts, 20);
}

int GetRetryDelay()
{
    return FromConfigOrCommandLine(&GlobalConfig::GetRetryDelay, &CommandLineValues::hasRetryDelay,
                                   &CommandLineValues::retryDelay, 10);
}

int GetTransferType()
{
    return FromConfigOrCommandLine(&GlobalConfig::GetTransferType, &CommandLineValues::hasTransferType,
                                   &CommandLineValues::transferType, kTransferAutomatic);
}

ExistingFileAction GetOverwriteAction()
{
    return FromConfigOrCommandLine(&GlobalConfig::GetOverwriteAction, &CommandLineValues::hasOverwriteAction,
                                   &CommandLineValues::overwriteAction, kExistingFileAsk);
}
