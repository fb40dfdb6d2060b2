#include "engine/session/session_cache.h"

#include <memory>

#include "config/model/product_identity.h"
#include "config/model/session_database.h"
#include "config/model/session_from_command_line.h"
#include "config/profile_store.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/session/connect_credentials.h"
#include "foundation/addresses/connection_url.h"

const IID IID_IConnectCredentials = {0x5b2c9e10, 0x3d41, 0x4f7a, {0x8e, 0x22, 0x61, 0x0c, 0x4d, 0x9a, 0x12, 0x01}};
const IID IID_ISshKeyOverrides = {0x5b2c9e11, 0x3d41, 0x4f7a, {0x8e, 0x22, 0x61, 0x0c, 0x4d, 0x9a, 0x12, 0x02}};

namespace {

const uint32_t kInvalidSessionPath = 0xE13D002D;
const uint32_t kProtocolUnusable = 0xE13D002E;
const uint32_t kProtocolNotSupported = 0xE13D002F;
const uint32_t kSessionNotFound = 0xE13D0030;

void SetError(VReportMessageParams* errors, uint32_t code, std::initializer_list<const char*> inserts = {})
{
    if (errors == nullptr)
        return;
    errors->Reset(code);
    for (const char* insert : inserts)
        errors->AddArgument(insert ? insert : "");
}

}  // namespace

SessionCache::SessionCache() : m_lastId(0) {}

// The process-wide cache goes with the other statics at exit, when the
// network threads, the timers and the application its sessions and
// connections would call while closing may be gone already: what is still
// cached then is let go without being released.
SessionCache::~SessionCache()
{
    for (auto& item : m_entries) {
        for (VUnknownPointer<Connection>& connection : item.second.pool)
            connection.Detach();
        item.second.session.Detach();
    }
}

bool SessionCache::AddSession(SessionConfig* config, uint32_t* id, VReportMessageParams* errors)
{
    uint32_t next = m_lastId + 1;
    if (id)
        *id = next;
    if (config == nullptr) {
        SetError(errors, kStatusNotStarted);
        return false;
    }
    if (!config->HasTransferProtocol()) {
        VString application(GetProductName(GetProductId()));
        SetError(errors, kProtocolUnusable,
                 {config->GetTransferProtocolName().GetString(), config->GetSessionName().GetString(),
                  application.GetString()});
        return false;
    }
    VUnknownPointer<Session> held(new Session(config, next));
    Session* session = held.Get();
    if (!session->CreateConnectionManager(errors))
        return false;
    m_lastId = next;
    SessionCacheEntry& entry = m_entries[next];
    ++entry.useCount;
    entry.session = std::move(held);

    IApp* app = GetApp();
    if (app && app->IsConsole()) {
        VString value;
        value.MakeSecure();
        ISshKeyOverrides* keys =
            session->IsFtp() ? nullptr
                             : QueryHeldInterface<ISshKeyOverrides>(config->GetTransferConnectConfig(), IID_ISshKeyOverrides);
        if (keys && app->GetCommandLineValue(kCommandLineIdentityFile, value))
            keys->SetIdentityFileOverride(value.GetString());
        if (keys && app->GetCommandLineValue(kCommandLinePassphrase, value))
            keys->SetPassphraseOverride(value.GetString());
        if (app->GetCommandLineValue(kCommandLinePassword, value))
            session->SetPassword(value.GetString());
    }
    return true;
}

bool SessionCache::AddSavedSession(const char* path, uint32_t* id, VReportMessageParams* errors)
{
    VProfileStore store(nullptr);
    VProfileKey* root = store.GetRootKey();
    VUnknownPointer<SessionConfig> config;
    if (path && *path && root) {
        SessionDatabase database(*root);
        if (database.SessionExists(path))
            config = VUnknownPointer<SessionConfig>(database.LoadSession(path));
    }
    if (!config) {
        SetError(errors, kInvalidSessionPath, {path});
        return false;
    }
    return AddSession(config, id, errors);
}

uint32_t SessionCache::AddSessionWithCommands(SessionConfig* config, const VStringArray& commands,
                                              VReportMessageParams* errors)
{
    if (config == nullptr)
        return 0;
    int reason = 0;
    IConnectConfig* connect = config->GetTransferConnectConfig();
    bool usable = config->HasTransferProtocol() && connect &&
                  (connect->Validate(reason) || reason == kConnectConfigHostMissing);
    if (!usable) {
        SetError(errors, kProtocolNotSupported,
                 {config->GetSessionName().GetString(), config->GetTransferProtocolName().GetString()});
        return 0;
    }
    config->m_postLoginCommands.SetValue(commands);
    uint32_t id = 0;
    return AddSession(config, &id, errors) ? id : 0;
}

uint32_t SessionCache::OpenSiteSession(const char* site, bool isUrl, int* transferType, uint32_t* attributeBits,
                                       const VStringArray& commands, VReportMessageParams* errors)
{
    VProfileStore store(nullptr);
    VProfileKey* root = store.GetRootKey();
    if (root == nullptr)
        return 0;
    VUnknownPointer<SessionConfig> config;
    if (isUrl) {
        VReportMessageParams error;
        config = VUnknownPointer<SessionConfig>(LoadSessionFromCommandLine(*root, site ? site : "", error));
        if (!config) {
            if (errors)
                errors->CopyFrom(&error);
            return 0;
        }
        // The URL's ";type=" code.
        ConnectionUrl url;
        VReportMessageParams ignored;
        int code = url.Parse(site ? site : "", 0, ignored) ? url.GetTransferType() : kUrlTransferNone;
        int type = -1;
        uint32_t bits = 0;
        ApplyUrlTypeCode(code, type, bits);
        if (transferType)
            *transferType = type;
        if (attributeBits)
            *attributeBits = bits;
    } else {
        SessionDatabase database(*root);
        config = VUnknownPointer<SessionConfig>(database.LoadSession(site ? site : ""));
        if (!config) {
            SetError(errors, kSessionNotFound, {site});
            return 0;
        }
    }
    return AddSessionWithCommands(config, commands, errors);
}

uint32_t SessionCache::FindOpenSavedSession(const char* path) const
{
    if (path == nullptr || *path == '\0')
        return 0;
    uint32_t found = 0;
    for (const auto& entry : m_entries) {
        SessionConfig* config = entry.second.session ? entry.second.session->GetConfig() : nullptr;
        if (entry.second.useCount > 0 && config && config->IsSaved() && config->GetSessionPath() == path)
            found = entry.first;
    }
    return found;
}

SessionCacheEntry* SessionCache::FindEntry(uint32_t id)
{
    auto found = id == 0 ? m_entries.end() : m_entries.find(id);
    return found == m_entries.end() ? nullptr : &found->second;
}

const SessionCacheEntry* SessionCache::FindEntry(uint32_t id) const
{
    auto found = id == 0 ? m_entries.end() : m_entries.find(id);
    return found == m_entries.end() ? nullptr : &found->second;
}

Session* SessionCache::Find(uint32_t id)
{
    SessionCacheEntry* entry = FindEntry(id);
    if (entry == nullptr || !entry->session)
        return nullptr;
    entry->session->AddRef();
    return entry->session.Get();
}

void SessionCache::AddUse(uint32_t id)
{
    if (SessionCacheEntry* entry = FindEntry(id))
        ++entry->useCount;
}

int32_t SessionCache::GetUseCount(uint32_t id) const
{
    const SessionCacheEntry* entry = FindEntry(id);
    return entry ? entry->useCount : 0;
}

void SessionCache::Release(uint32_t id)
{
    SessionCacheEntry* entry = FindEntry(id);
    if (entry == nullptr || --entry->useCount > 0)
        return;
    // Taken out of the map first: closing a connection may call back here.
    SessionCacheEntry gone = std::move(*entry);
    m_entries.erase(id);
    for (int i = 0; i < gone.poolCount; ++i)
        ReleaseConnection(gone.pool[i].InOut());
    gone.session.Reset();
}

void SessionCache::ConnectionOpened(uint32_t id)
{
    if (SessionCacheEntry* entry = FindEntry(id))
        ++entry->openCount;
}

void SessionCache::ConnectionClosed(uint32_t id)
{
    if (SessionCacheEntry* entry = FindEntry(id))
        --entry->openCount;
}

Connection* SessionCache::TakePooledConnection(uint32_t id)
{
    SessionCacheEntry* entry = FindEntry(id);
    if (entry == nullptr || entry->poolCount == 0)
        return nullptr;
    Connection* connection = entry->pool[--entry->poolCount].Detach();
    ++entry->openCount;
    return connection;
}

Connection* SessionCache::GetPooledConnection(uint32_t id, IConnectionSink* sink, uint32_t cookie)
{
    Connection* connection = TakePooledConnection(id);
    if (connection)
        connection->SetSink(sink, cookie);
    return connection;
}

void SessionCache::ReturnConnection(uint32_t id, Connection*& connection)
{
    if (connection == nullptr)
        return;
    SessionCacheEntry* entry = FindEntry(id);
    if (entry == nullptr) {
        ReleaseConnection(connection);
        return;
    }
    VUnknownPointer<Connection> held(connection);
    connection = nullptr;
    held->SetSink(nullptr, 0xFFFFFFFFu);
    if (entry->poolCount < SessionCacheEntry::kPoolSize) {
        entry->pool[entry->poolCount++] = std::move(held);
    } else {
        held->Disconnect(true);
    }
    --entry->openCount;
}

bool SessionCache::IsSessionBusy(uint32_t id) const
{
    const SessionCacheEntry* entry = FindEntry(id);
    return entry && entry->poolCount == 0 && entry->openCount != 0;
}

int32_t SessionCache::GetConnectionCount(uint32_t id) const
{
    const SessionCacheEntry* entry = FindEntry(id);
    return entry ? entry->openCount + entry->poolCount : 0;
}

SessionCache* GetSessionCache()
{
    static std::unique_ptr<SessionCache> cache(new SessionCache);
    return cache.get();
}
