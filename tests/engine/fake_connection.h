// A connection for the session tests: the local connection's behaviour,
// with a connect that stays pending and a count of disconnects, registered
// as the connection of the test protocols.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "engine/base/engine_status.h"
#include "engine/connection/local_connection.h"
#include "engine/manual/operation_output.h"
#include "engine/session/session.h"

namespace twtest {

class FakeConnection : public LocalConnection {
public:
    static int& Disconnects()
    {
        static int count = 0;
        return count;
    }
    static int& Made()
    {
        static int count = 0;
        return count;
    }

    FakeConnection() { ++Made(); }
    bool Initialize(Session* session, VReportMessageParams* errors) override
    {
        return Connection::Initialize(session, errors);
    }
    uint32_t Connect() override { return kStatusPending; }
    uint32_t AttachSession(Session* session) override { return Connection::AttachSession(session); }
    uint32_t Disconnect(bool immediate) override
    {
        ++Disconnects();
        return Connection::Disconnect(immediate);
    }
    Session* AttachedSession() const { return m_session; }

    static Connection* Create(Session*) { return new FakeConnection; }
};

// Registers FakeConnection for the protocols the tests use, for a scope.
class FakeConnections {
public:
    FakeConnections()
    {
        FakeConnection::Disconnects() = 0;
        FakeConnection::Made() = 0;
        for (const char* name : {"SFTP", "SCP", "FTP"})
            RegisterConnectionFactory(name, FakeConnection::Create);
    }
    ~FakeConnections()
    {
        for (const char* name : {"SFTP", "SCP", "FTP"})
            RegisterConnectionFactory(name, nullptr);
    }
};

}  // namespace twtest

namespace twtest {

// A site whose files are the local machine's: connected at once, listings
// read from the disk, permissions changed with chmod (each call counted),
// when stalled, a delete that never answers, and when silent, a server that
// refuses to open any file and says nothing of why.
class LocalSiteConnection : public LocalConnection {
public:
    static int& PermissionCalls()
    {
        static int count = 0;
        return count;
    }
    static bool& Stalled()
    {
        static bool stalled = false;
        return stalled;
    }
    static int& StalledCalls()  // the calls a stall left unanswered
    {
        static int count = 0;
        return count;
    }
    static bool& RefusesOpensSilently()
    {
        static bool silent = false;
        return silent;
    }
    // When set, reads answer later, as a server's do, and the read with
    // this number (counted from 1 per connection) fails; the data it read
    // is skipped, so the reads behind it carry later bytes.
    static int& FailingRead()
    {
        static int failing = 0;
        return failing;
    }

    bool Initialize(Session* session, VReportMessageParams* errors) override
    {
        return Connection::Initialize(session, errors);
    }
    bool IsConnected() override { return m_connected; }
    uint32_t Connect() override
    {
        m_connected = true;
        return kStatusSuccess;
    }
    uint32_t AttachSession(Session* session) override { return Connection::AttachSession(session); }
    uint32_t Disconnect(bool immediate) override
    {
        m_connected = false;
        return Connection::Disconnect(immediate);
    }
    uint32_t ReadDirectory(uint32_t, const char* path) override
    {
        VUnknownPointer<FileAttributes> folder(new FileAttributes);
        std::string full = path ? path : "";
        size_t slash = full.rfind('/');
        folder->SetParentPath(slash == 0 ? "/" : full.substr(0, slash).c_str(), -1);
        folder->SetName(full.substr(slash + 1).c_str());
        folder->SetAttributeBits(FileAttributes::kFolder);
        return ListDirectory(folder);
    }
    // A listing from the server marks links as links, where the local
    // folder reader reports what they lead to.
    void OnListingOpened(uint32_t status) override
    {
        LocalConnection::OnListingOpened(status);
        for (FileAttributes* entry : m_listing) {
            std::string path = std::string(entry->GetParentPath()) + "/" + entry->GetName();
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                entry->ChangeAttributeBits(0, FileAttributes::kLink);
        }
    }
    uint32_t SetPermissions(const char* path, uint32_t mode) override
    {
        ++PermissionCalls();
        return chmod(path, mode & 07777) == 0 ? kStatusSuccess : uint32_t(errno);
    }
    uint32_t DeleteFile(const char* path) override
    {
        if (!Stalled())
            return LocalConnection::DeleteFile(path);
        ++StalledCalls();
        return kStatusPending;
    }
    uint32_t OpenFile(const char* path, uint32_t flags, uint32_t offsetLow, uint32_t offsetHigh, const char* source,
                      uint64_t size) override
    {
        if (RefusesOpensSilently())
            return EACCES;
        return LocalConnection::OpenFile(path, flags, offsetLow, offsetHigh, source, size);
    }
    uint32_t ReadFile(IBuffer* buffer) override
    {
        if (FailingRead() == 0)
            return LocalConnection::ReadFile(buffer);
        uint32_t status = LocalConnection::ReadFile(buffer);
        if (++m_reads == FailingRead()) {
            status = EIO;
            buffer->SetDataLength(0);
        }
        VUnknownPointer<LocalSiteConnection> self = AddRefPointer(this);
        VUnknownPointer<IBuffer> held = AddRefPointer(buffer);
        VUnknownPointer<DeferredEnd> answer(new DeferredEnd([self, held, status] {
            if (IConnectionSink* sink = self->GetSink())
                sink->OnReadComplete(self->GetCookie(), status, held);
        }));
        return answer->Post() ? kStatusPending : EIO;
    }
    void GetLastErrorText(VString& out) override
    {
        if (RefusesOpensSilently())
            out = "";
        else
            LocalConnection::GetLastErrorText(out);
    }

    static Connection* Create(Session*) { return new LocalSiteConnection; }

private:
    bool m_connected = false;
    int m_reads = 0;
};

}  // namespace twtest
