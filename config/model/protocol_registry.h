// The protocol modules a program has registered, in the order its lists
// show them, and how they are found and registered.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

class ConnectConfigOwner;
class IConnectConfig;
class IPropertyTreeDialog;
class IProtocolPages;
class NewSessionWizardPage;
class QWidget;
class SessionConfig;
class VPluginDialog;
class VProfileKey;
class VPropertyTreePage;

using CreateGlobalPagesFn = void* (*)(void* parent);

namespace Halyard {
class ITermSession;
class TermStream;
}  // namespace Halyard
// A new stream for the session, not connected (one reference), or null.
using CreateStreamFn = Halyard::TermStream* (*)(Halyard::ITermSession* owner);

struct ProtocolModuleEntry {
    VString protocolName;   // stored form
    VString displayName;
    int productId = 0;
    VString moduleFile;     // empty for the built-in "None"
    // One reference for the caller, or null.
    IConnectConfig* (*createConnectConfig)(VProfileKey* key, ConnectConfigOwner* owner) = nullptr;
    // The terminal client's connection stream; null in the other programs.
    CreateStreamFn createStream = nullptr;
    void (*unregister)() = nullptr;
    void (*notify)() = nullptr;
    void (*saveGlobalOptions)(bool force) = nullptr;
    void (*exportGlobalOptions)(VProfileKey* parent) = nullptr;
    bool (*importGlobalOptions)(VProfileKey* parent) = nullptr;
    void (*collectGlobalOptionFiles)(std::set<std::string>& paths) = nullptr;
    // Told after the global options were reloaded.
    void (*reloadDefaults)() = nullptr;
    CreateGlobalPagesFn createGlobalPages = nullptr;
    int flags = 0;
    // The editors; callers skip a null one. Each answers a new object.
    VPluginDialog* (*createConfigPlugin)(QWidget* parent, SessionConfig* session) = nullptr;
    // The remote-command panel of the logon-scripts page.
    VPluginDialog* (*createShellCommandPlugin)(QWidget* parent, SessionConfig* session) = nullptr;
    IProtocolPages* (*createProtocolPages)(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                           VPropertyTreePage* parentPage) = nullptr;
    NewSessionWizardPage* (*createWizardPage)(SessionConfig* session) = nullptr;
    void (*destroyWizardPage)(NewSessionWizardPage* page) = nullptr;
    void (*commitGlobalOptions)() = nullptr;
    void (*revertGlobalOptions)() = nullptr;
};

class ProtocolModuleRegistry {
public:
    unsigned Count() const { return unsigned(m_entries.size()); }
    // Throws std::out_of_range for an index past the end.
    const ProtocolModuleEntry& At(unsigned index) const { return m_entries.at(index); }
    // The index of the stored name, or -1.
    int Find(const char* protocolName) const;
    unsigned Append(const ProtocolModuleEntry& entry);

    // Through the entry's factory; null when it has none.
    IConnectConfig* CreateConnectConfig(unsigned index, VProfileKey* key, ConnectConfigOwner* owner) const;
    // Every unregister function, then the list is emptied.
    void Clear();
    void NotifyAll() const;
    // Over every entry not named "None".
    void SaveAll(bool force) const;
    void ExportGlobalOptions(VProfileKey* parent) const;
    // True when any entry answered true.
    bool ImportGlobalOptions(VProfileKey* parent) const;
    void CollectGlobalOptionFiles(std::set<std::string>& paths) const;
    void ReloadDefaults() const;
    // Before the global options dialog runs, and when it was cancelled.
    void CommitGlobalOptions() const;
    void RevertGlobalOptions() const;

    // The global-pages factory of the last SSH2, SFTP or SCP module.
    CreateGlobalPagesFn GetGlobalPagesFactory() const { return m_globalPages; }
    void SetGlobalPagesFactory(CreateGlobalPagesFn factory) { m_globalPages = factory; }

private:
    std::vector<ProtocolModuleEntry> m_entries;
    CreateGlobalPagesFn m_globalPages = nullptr;
};

// The process-wide registry.
ProtocolModuleRegistry& GetProtocolModuleRegistry();

struct ProductProtocolRow {
    int productId;
    const char* protocolName;
    const char* displayName;
};
// The protocols of each product in the order they are registered, ended by
// a row with a null name.
extern const ProductProtocolRow ProductProtocolTable[];

// Fills the entry's operations from the module; 0, or the failure code
// with its text in `error` (0x61370003 when there is no such module).
using ProtocolModuleResolver = uint32_t (*)(ProtocolModuleEntry& entry, VReportMessageParams& error);
// Shows a failure; answers 0xE1370007 when the user chose to end the program.
using ProtocolModuleReporter = uint32_t (*)(VReportMessageParams& report);

const unsigned kProductFlagNoSsh1 = 1;
const unsigned kProductFlagNoTls = 6;   // either bit

// A null module file registers the built-in "None" entry of the product.
// Skipped names (product flags) answer false with nothing reported.
bool RegisterProtocolModule(ProtocolModuleRegistry& registry, const char* moduleFile, const char* protocolName,
                            const char* displayName, int productId, unsigned productFlags, int& index,
                            ProtocolModuleResolver resolver, ProtocolModuleReporter reporter,
                            CreateGlobalPagesFn* globalPages, VReportMessageParams& error);

// Registers every protocol of the product, then, when the sibling program
// is installed (siblingId >= 0) and its protocols register, the sibling's,
// followed by one "None" entry for each of the two products. Answers the
// number of modules registered; 0 with 0xE1370008 in `error` when none
// did, or with 0xE1370007 when the user chose to end the program.
unsigned LoadProtocolModules(ProtocolModuleRegistry& registry, int productId, int siblingId,
                             const char* moduleFolder, ProtocolModuleResolver resolver,
                             ProtocolModuleReporter reporter, VReportMessageParams& error);
// The built-in "None" entry of each of the two products, once both
// products' protocols are registered.
void RegisterNoneEntries(ProtocolModuleRegistry& registry, int productId, int siblingId);
