// The registry of open sessions: turns ids into sessions, counts the users
// of each id, keeps up to eight idle connections per session for reuse (a
// stack: the last returned is taken first) and counts the connections in
// use. Id 0 means the local side and is never in the cache; ids are not
// reused during a run.
#pragma once

#include <cstdint>
#include <map>

#include "engine/session/session.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/string_array.h"

struct SessionCacheEntry {
    static const int kPoolSize = 8;

    VUnknownPointer<Session> session;
    int32_t useCount = 0;
    VUnknownPointer<Connection> pool[kPoolSize];
    int32_t poolCount = 0;
    int32_t openCount = 0;
};

class SessionCache {
public:
    SessionCache();
    // What is left at exit is not released (see the definition).
    virtual ~SessionCache();
    SessionCache(const SessionCache&) = delete;
    SessionCache& operator=(const SessionCache&) = delete;

    // The new session holds one use. `id` is the next id even on failure;
    // only a success takes it.
    bool AddSession(SessionConfig* config, uint32_t* id, VReportMessageParams* errors);
    bool AddSavedSession(const char* path, uint32_t* id, VReportMessageParams* errors);
    // The id, or 0 with the reason in errors. The configuration's post-login
    // commands become the given ones.
    uint32_t AddSessionWithCommands(SessionConfig* config, const VStringArray& commands,
                                    VReportMessageParams* errors);
    // A saved session path or a URL; for a URL its type code sets the two
    // outputs.
    uint32_t OpenSiteSession(const char* site, bool isUrl, int* transferType, uint32_t* attributeBits,
                             const VStringArray& commands, VReportMessageParams* errors);

    // The session in use that was opened from the saved session `path`
    // (the newest when several were), so that another user of that saved
    // session takes its logins and connections instead of logging in again;
    // 0 when none is open.
    uint32_t FindOpenSavedSession(const char* path) const;

    // Id 0 or an unknown id: null, 0 or false, and nothing changes.
    Session* Find(uint32_t id);   // a reference for the caller
    void AddUse(uint32_t id);
    int32_t GetUseCount(uint32_t id) const;
    // The last use closes the pooled connections and drops the session.
    void Release(uint32_t id);
    void ConnectionOpened(uint32_t id);
    void ConnectionClosed(uint32_t id);
    // The pool's reference goes to the caller.
    Connection* TakePooledConnection(uint32_t id);
    Connection* GetPooledConnection(uint32_t id, IConnectionSink* sink, uint32_t cookie);
    // Pools an idle connection (disconnected when the pool is full) and
    // clears the caller's pointer; for id 0 or an unknown id the connection
    // is closed.
    void ReturnConnection(uint32_t id, Connection*& connection);
    bool IsSessionBusy(uint32_t id) const;
    int32_t GetConnectionCount(uint32_t id) const;

private:
    SessionCacheEntry* FindEntry(uint32_t id);
    const SessionCacheEntry* FindEntry(uint32_t id) const;

    std::map<uint32_t, SessionCacheEntry> m_entries;
    uint32_t m_lastId;
};

// The process-wide cache, made on the first call.
SessionCache* GetSessionCache();
