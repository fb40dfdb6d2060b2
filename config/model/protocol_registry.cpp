#include "config/model/protocol_registry.h"

#include <cstring>
#include <strings.h>

#include "config/model/connect_config.h"
#include "config/model/model_messages.h"
#include "config/model/product_identity.h"

const ProductProtocolRow ProductProtocolTable[] = {
    {1, "Telnet", "Telnet"},
    {1, "RLogin", "RLogin"},
    {1, "Serial", "Serial"},
    {1, "TAPI", "TAPI"},
    {1, "Marks", "Marks"},
    {1, "Raw", "Raw"},
    {3, "SSH2", "SSH2"},
    {3, "SSH1", "SSH1"},
    {3, "Telnet", "Telnet"},
    {3, "Telnet/SSL", "Telnet/TLS"},
    {3, "RLogin", "RLogin"},
    {3, "Serial", "Serial"},
    {3, "Local Shell", "Local Shell"},
    {3, "TAPI", "TAPI"},
    {3, "Marks", "Marks"},
    {3, "Raw", "Raw"},
    {6, "SFTP", "SFTP"},
    {6, "FTP", "FTP"},
    {6, "FTP/SSL (implicit)", "FTP/TLS (implicit)"},
    {6, "FTP/SSL (explicit)", "FTP/TLS (explicit)"},
    {6, "SCP", "SCP"},
    {9, "SFTP", "SFTP"},
    {9, "FTP", "FTP"},
    {9, "FTP/SSL (implicit)", "FTP/TLS (implicit)"},
    {9, "FTP/SSL (explicit)", "FTP/TLS (explicit)"},
    {9, "SCP", "SCP"},
    {7, "SSH2", "SSH2"},
    {8, "SSH2", "SSH2"},
    {0, nullptr, nullptr},
};

namespace {

bool IsNone(const ProtocolModuleEntry& entry) { return entry.protocolName == "None"; }

bool HasGlobalPages(const char* name)
{
    return strcasecmp(name, "SSH2") == 0 || strcasecmp(name, "SFTP") == 0 || strcasecmp(name, "SCP") == 0;
}

IConnectConfig* CreateNoneConfig(VProfileKey*, ConnectConfigOwner*) { return new NoneConfig(); }

bool SkippedByFlags(const char* name, unsigned flags)
{
    if ((flags & kProductFlagNoSsh1) && strcmp(name, "SSH1") == 0)
        return true;
    return (flags & kProductFlagNoTls) &&
           (strcmp(name, "Telnet/SSL") == 0 || strcmp(name, "FTP/SSL (implicit)") == 0 ||
            strcmp(name, "FTP/SSL (explicit)") == 0);
}

VString ProductNameText(int productId)
{
    VUnicodeString wide = GetProductName(productId);
    VString name;
    for (const wchar_t* p = wide.GetString(); p && *p; p++)
        name += char(*p);   // product names are ASCII
    return name;
}

// Registers the product's rows; answers how many did, or stops with the
// exit code in `exitCode`.
unsigned RegisterProduct(ProtocolModuleRegistry& registry, int productId, const char* moduleFolder,
                         ProtocolModuleResolver resolver, ProtocolModuleReporter reporter, uint32_t& exitCode)
{
    unsigned registered = 0;
    for (const ProductProtocolRow* row = ProductProtocolTable; row->protocolName; row++) {
        if (row->productId != productId)
            continue;
        VString file = VString(moduleFolder ? moduleFolder : "") + "/" + row->protocolName;
        int index = -1;
        VReportMessageParams error;
        if (RegisterProtocolModule(registry, file.GetString(), row->protocolName, row->displayName, productId, 0,
                                   index, resolver, reporter, nullptr, error))
            registered++;
        else if (error.GetCode() == kMsgExitApplication) {
            exitCode = kMsgExitApplication;
            return registered;
        }
    }
    return registered;
}

}  // namespace

int ProtocolModuleRegistry::Find(const char* protocolName) const
{
    for (size_t i = 0; protocolName && i < m_entries.size(); i++)
        if (m_entries[i].protocolName == protocolName)
            return int(i);
    return -1;
}

unsigned ProtocolModuleRegistry::Append(const ProtocolModuleEntry& entry)
{
    m_entries.push_back(entry);
    return unsigned(m_entries.size() - 1);
}

IConnectConfig* ProtocolModuleRegistry::CreateConnectConfig(unsigned index, VProfileKey* key,
                                                            ConnectConfigOwner* owner) const
{
    const ProtocolModuleEntry& entry = At(index);
    return entry.createConnectConfig ? entry.createConnectConfig(key, owner) : nullptr;
}

void ProtocolModuleRegistry::Clear()
{
    for (const ProtocolModuleEntry& entry : m_entries)
        if (entry.unregister)
            entry.unregister();
    m_entries.clear();
}

void ProtocolModuleRegistry::NotifyAll() const
{
    for (const ProtocolModuleEntry& entry : m_entries)
        if (entry.notify)
            entry.notify();
}

void ProtocolModuleRegistry::SaveAll(bool force) const
{
    for (const ProtocolModuleEntry& entry : m_entries)
        if (!IsNone(entry) && entry.saveGlobalOptions)
            entry.saveGlobalOptions(force);
}

void ProtocolModuleRegistry::ExportGlobalOptions(VProfileKey* parent) const
{
    for (const ProtocolModuleEntry& entry : m_entries)
        if (!IsNone(entry) && entry.exportGlobalOptions)
            entry.exportGlobalOptions(parent);
}

bool ProtocolModuleRegistry::ImportGlobalOptions(VProfileKey* parent) const
{
    bool any = false;
    for (const ProtocolModuleEntry& entry : m_entries)
        if (!IsNone(entry) && entry.importGlobalOptions && entry.importGlobalOptions(parent))
            any = true;
    return any;
}

void ProtocolModuleRegistry::CollectGlobalOptionFiles(std::set<std::string>& paths) const
{
    for (const ProtocolModuleEntry& entry : m_entries)
        if (!IsNone(entry) && entry.collectGlobalOptionFiles)
            entry.collectGlobalOptionFiles(paths);
}

void ProtocolModuleRegistry::ReloadDefaults() const
{
    for (const ProtocolModuleEntry& entry : m_entries)
        if (!IsNone(entry) && entry.reloadDefaults)
            entry.reloadDefaults();
}

void ProtocolModuleRegistry::CommitGlobalOptions() const
{
    for (const ProtocolModuleEntry& entry : m_entries)
        if (entry.commitGlobalOptions)
            entry.commitGlobalOptions();
}

void ProtocolModuleRegistry::RevertGlobalOptions() const
{
    for (const ProtocolModuleEntry& entry : m_entries)
        if (entry.revertGlobalOptions)
            entry.revertGlobalOptions();
}

ProtocolModuleRegistry& GetProtocolModuleRegistry()
{
    static ProtocolModuleRegistry registry;
    return registry;
}

bool RegisterProtocolModule(ProtocolModuleRegistry& registry, const char* moduleFile, const char* protocolName,
                            const char* displayName, int productId, unsigned productFlags, int& index,
                            ProtocolModuleResolver resolver, ProtocolModuleReporter reporter,
                            CreateGlobalPagesFn* globalPages, VReportMessageParams& error)
{
    index = -1;
    ProtocolModuleEntry entry;
    if (!moduleFile) {
        entry.protocolName = "None";
        entry.displayName = "None";
        entry.productId = productId;
        entry.createConnectConfig = CreateNoneConfig;
        index = int(registry.Append(entry));
        return true;
    }
    if (!protocolName || SkippedByFlags(protocolName, productFlags))
        return false;
    entry.protocolName = protocolName;
    entry.displayName = displayName ? displayName : protocolName;
    entry.productId = productId;
    entry.moduleFile = moduleFile;
    VReportMessageParams resolved;
    uint32_t code = resolver ? resolver(entry, resolved) : kMsgModuleNotFound;
    if (code != 0) {
        if (code == kMsgModuleNotFound) {
            error.Reset(code);
            return false;
        }
        VReportMessageParams report(kMsgProtocolModuleFailed);
        report.AddArgument(moduleFile);
        report.AddArgument(ProductNameText(productId).GetString());
        report.AddArgument(protocolName);
        report.AddTextArgument(resolved.GetText());
        uint32_t answer = reporter ? reporter(report) : 0;
        error.Reset(answer == kMsgExitApplication ? kMsgExitApplication : code);
        return false;
    }
    index = int(registry.Append(entry));
    if (HasGlobalPages(protocolName)) {
        registry.SetGlobalPagesFactory(entry.createGlobalPages);
        if (globalPages)
            *globalPages = entry.createGlobalPages;
    }
    return true;
}

unsigned LoadProtocolModules(ProtocolModuleRegistry& registry, int productId, int siblingId,
                             const char* moduleFolder, ProtocolModuleResolver resolver,
                             ProtocolModuleReporter reporter, VReportMessageParams& error)
{
    uint32_t exitCode = 0;
    unsigned own = RegisterProduct(registry, productId, moduleFolder, resolver, reporter, exitCode);
    if (exitCode) {
        error.Reset(exitCode);
        return 0;
    }
    if (own == 0) {
        error.Reset(kMsgNoProtocolModules);
        error.AddArgument(moduleFolder ? moduleFolder : "");
        error.AddArgument(ProductNameText(productId).GetString());
        return 0;
    }
    unsigned sibling = 0;
    if (siblingId >= 0) {
        sibling = RegisterProduct(registry, siblingId, moduleFolder, resolver, reporter, exitCode);
        if (exitCode) {
            error.Reset(exitCode);
            return 0;
        }
    }
    // "None" exists only when both programs' protocols are registered.
    if (sibling > 0)
        RegisterNoneEntries(registry, productId, siblingId);
    return own + sibling;
}

void RegisterNoneEntries(ProtocolModuleRegistry& registry, int productId, int siblingId)
{
    int index = -1;
    VReportMessageParams unused;
    RegisterProtocolModule(registry, nullptr, nullptr, nullptr, productId, 0, index, nullptr, nullptr, nullptr, unused);
    RegisterProtocolModule(registry, nullptr, nullptr, nullptr, siblingId, 0, index, nullptr, nullptr, nullptr, unused);
}
