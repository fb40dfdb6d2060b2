// The global options: one process-wide object over the "Global" key of the
// configuration store, with the options the programs share, those of the
// connect dialog and session manager, and those of the file-transfer
// programs. A few options exist once per client: the file client keeps them
// under the name followed by " PRTG" ("HLY "/"PRTG " before the update
// reminders); callers always use the plain name.
//
//   GlobalConfig* global = GetGlobalConfig();
//   if (global->GetFlag("Hide Dot Files")) ...
//   global->SetNumber("Bandwidth Limit", 200);
//   global->Save();                  // writes what changed
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/model/color_scheme_list.h"
#include "config/model/printer_config.h"
#include "config/model/synchronize_profile.h"
#include "config/profile_values.h"
#include "config/profile_view_states.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"

class VProfileKey;
class VReportMessageParams;

// The marker of the current layout, and the one that asks for the one-time
// firewall upgrade.
extern const char kGlobalConfigVersion[];
extern const char kGlobalConfigPreviousVersion[];

enum ExistingFileAction {
    kExistingFileAsk = 0,
    kExistingFileOverwrite = 1,
    kExistingFileSkip = 2,
    kExistingFileOverwriteIfOlder = 3,
    kExistingFileResume = 4,
};

const int kTransferAscii = 1;
const int kTransferBinary = 2;
const int kTransferAutomatic = 3;

// Where the session manager's pane sits: nine 32-bit words.
struct DockWindowState {
    int32_t placement;   // 0 docked, 1 floating, 2 auto-hide
    int32_t dockArea;    // 0 left, 1 right, 2 top, 3 bottom
    int32_t splitSide;   // against the companion window, 0 to 3
    int32_t dockedHeight;
    int32_t dockedWidth;
    int32_t left, top, right, bottom;   // floating

    DockWindowState()
        : placement(2), dockArea(0), splitSide(0), dockedHeight(0), dockedWidth(0), left(0), top(0), right(0),
          bottom(0)
    {
    }
    bool operator!=(const DockWindowState& other) const;
    bool operator==(const DockWindowState& other) const { return !(*this != other); }
};

static_assert(sizeof(DockWindowState) == 36, "DockWindowState must keep its nine-word layout");

// The options the command line may set for one run.
enum GlobalOverride {
    kOverrideTransferType = 1,
    kOverrideOverwriteAction = 2,
    kOverrideLogFile = 3,
    kOverrideRetryAttempts = 4,
    kOverrideRetryDelay = 5,
};

class GlobalConfig {
public:
    // Reads the values of the "Global" key under the root (null: every
    // default) for the product (-1: the running one).
    explicit GlobalConfig(VProfileKey* root, int productId = -1);
    ~GlobalConfig();
    GlobalConfig(const GlobalConfig&) = delete;
    GlobalConfig& operator=(const GlobalConfig&) = delete;

    int GetProductId() const { return m_productId; }
    bool IsFileClient() const;
    // The name the option is stored under for this client.
    VString GetStoredName(const char* name) const;

    // Every value read from the store again; under the configuration's lock.
    void Reload(VProfileKey* root);
    // Writes the values that differ from the store (all when forced) into
    // "Global" under the root; with `bothClients` the key carries the flag
    // that asks for the other client's settings too. False when the key
    // cannot be written.
    bool Save(VProfileKey* root, bool force = false, bool bothClients = false);
    // The update-prompt date becomes now; writes it and the never-check
    // option.
    bool SaveUpdatePromptDate(VProfileKey* root);
    void CommitAll();
    void RevertAll();
    // Some value differs from the store.
    bool IsModified() const;

    // The option of the name, plain or as stored; null for none. The same
    // object for the configuration's life, reloads included.
    VProfileData* FindOption(const char* name) const;
    // Of an option of another kind or of no option: false, 0, empty.
    bool GetFlag(const char* name) const;
    void SetFlag(const char* name, bool value);
    int32_t GetNumber(const char* name) const;
    void SetNumber(const char* name, int32_t value);
    // Strings, paths and layout texts.
    VString GetText(const char* name) const;
    void SetText(const char* name, const char* text);
    VStringArray GetList(const char* name) const;
    void SetList(const char* name, const VStringArray& list);
    // "X Position" and "Y Position": the offset, and true when it counts
    // from the right or bottom edge (written with a leading minus).
    bool GetEdgeOffset(const char* name, int32_t& offset) const;
    void SetEdgeOffset(const char* name, int32_t offset, bool fromEdge);
    // "Session Manager Window State"; storing it marks the configuration
    // modified.
    DockWindowState GetDockWindowState() const;
    // A tab layout ("Portage Tab State V2", "Halyard Tab State V2", ...),
    // changed in place; null for an option of another kind.
    VProfileTabState* GetTabState(const char* name);
    // A list view's stored columns ("Remote ListView State"...), changed in
    // place; null for an option of another kind.
    VProfileListViewState* GetListViewState(const char* name);
    void SetDockWindowState(const DockWindowState& state);
    // The sixteen colours of "Custom Colors" and "ANSI Color RGB".
    CustomColors GetColors(const char* name) const;
    void SetColors(const char* name, const CustomColors& colors);
    // A window's placement record ("Transfer Window Placement", "MainFrame
    // Window Size"...); false for an option of another kind or none.
    bool GetPlacement(const char* name, VWindowPlacement& placement) const;
    void SetPlacement(const char* name, const VWindowPlacement& placement);

    int GetTransferType() const { return GetNumber("Transfer Type"); }
    void SetTransferType(int type) { SetNumber("Transfer Type", type); }
    ExistingFileAction GetOverwriteAction() const { return ExistingFileAction(GetNumber("Overwrite Action")); }
    void SetOverwriteAction(ExistingFileAction action) { SetNumber("Overwrite Action", action); }
    int GetRetryAttempts() const { return GetNumber("Retry Attempts"); }
    void SetRetryAttempts(int count) { SetNumber("Retry Attempts", count); }
    int GetRetryDelay() const { return GetNumber("Retry Delay"); }
    void SetRetryDelay(int seconds) { SetNumber("Retry Delay", seconds); }
    void SetLogFile(bool enabled, const char* path);
    int GetMaxParallelTransfers() const { return GetNumber("Maximum Parallel Transfers"); }
    // Bytes per second; 0 for no limit.
    uint32_t GetBandwidthLimitBytes() const { return uint32_t(GetNumber("Bandwidth Limit")) * 1024u; }

    // Seconds; 0 for a stored value of 0 or less: no idle disconnect, and
    // polled folder watches off.
    int32_t GetConnectionIdleTimeout() const;
    int32_t GetDirectoryWatchInterval() const;
    int32_t GetTimeout() const { return GetNumber("Timeout"); }

    // The last quick synchronize ("Global/QuickSync"), named "QuickSync";
    // written by Save only once marked set.
    SynchronizeProfile GetQuickSync() const;
    void SetQuickSync(const SynchronizeProfile& profile);
    void SetQuickSyncSet(bool set) { m_quickSyncSet = set; }
    bool IsQuickSyncSet() const { return m_quickSyncSet; }

    // Switches an option between its stored value and the command line's:
    // the stored value is kept aside and comes back when switched back; a
    // save writes the stored value meanwhile.
    void UseCommandLineValue(GlobalOverride option, bool use);
    bool IsCommandLineValueInUse(GlobalOverride option) const;

    // "Color Schemes", read with the options; the page that changes it
    // writes it (ProfileColorSchemeList::Save).
    ProfileColorSchemeList& GetColorSchemes() { return m_colorSchemes; }
    const ProfileColorSchemeList& GetColorSchemes() const { return m_colorSchemes; }

    // The global print settings, read and written with the options.
    PrinterConfig& GetPrinterConfig() { return m_printer; }
    const PrinterConfig& GetPrinterConfig() const { return m_printer; }

    // Set when the user confirmed closing everything; never stored.
    void SetClosingAll(bool closing) { m_closingAll = closing; }
    bool IsClosingAll() const { return m_closingAll; }

    // Taken around reload and apply.
    ISynchObject* GetLock() { return &m_lock; }

private:
    struct Option;
    struct Aside;

    Option* Find(const char* name) const;
    void Load(VProfileKey* key);
    void SaveOptions(VProfileKey& key, bool force);
    std::vector<const char*> OverrideNames(GlobalOverride option) const;

    int m_productId;
    std::vector<std::unique_ptr<Option>> m_options;
    // Names into the rows and the options' stored names, made by the first Load.
    std::unordered_map<std::string_view, Option*> m_index;
    std::vector<std::unique_ptr<Aside>> m_aside;
    SynchronizeProfile m_quickSync;
    ProfileColorSchemeList m_colorSchemes;
    PrinterConfig m_printer;
    bool m_quickSyncSet;
    bool m_closingAll;
    mutable VCriticalSection m_lock;
};

// The process-wide configuration, read from the default store on first use
// with the command line's values applied; no reference is added, and the
// object lives until ReleaseGlobalConfig.
GlobalConfig* GetGlobalConfig();
GlobalConfig* GetGlobalConfig(int productId);
// The process-wide lock of the object's creation and reload.
ISynchObject* GetGlobalConfigLock();
// Reads every value of the process-wide object from the store again (the
// object stays the same, so pointers held to it stay good).
void ReloadGlobalConfig();

// Shown over an open global options dialog when the options are reloaded.
const uint32_t kMsgGlobalSettingsChangedOutside = 0xA1050009;

// The global options dialog while it runs, as a reload under it needs it.
class IOpenOptionsDialog {
public:
    virtual ~IOpenOptionsDialog() {}
    // Shows the warning over the dialog (OK only), then ends the dialog so
    // that its runner opens it again on the reloaded options.
    virtual void EndForReload(VReportMessageParams& warning) = 0;
};

// The reload another program's change asks for: an open dialog is told and
// ended first, outside every lock; then as ReloadGlobalConfig(). `config`
// becomes the process-wide object.
void ReloadGlobalConfig(IOpenOptionsDialog* openDialog, GlobalConfig*& config);
void ReloadGlobalConfiguration();
// Saves nothing; ends the process-wide object.
void ReleaseGlobalConfig();
// Saves the process-wide object, when there is one, to the default store.
bool SaveGlobalConfig(bool force = false, bool bothClients = false);

// The command line's values: before the configuration exists they wait
// for it and answer the getters; afterwards they go into it.
void SetCommandLineTransferType(int type);
void SetCommandLineRetryAttempts(int count);
void SetCommandLineRetryDelay(int seconds);
void SetCommandLineLogFile(bool enabled, const char* path);
void SetOverwriteAction(ExistingFileAction action);
// Clears what the command line set (tests, and a program that starts over).
void ResetCommandLineValues();

// The command line's value before the configuration is loaded, else the
// configuration's.
int GetRetryAttempts();
int GetRetryDelay();
int GetTransferType();
ExistingFileAction GetOverwriteAction();
