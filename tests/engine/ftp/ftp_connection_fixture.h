// What the FTP connection tests share: a recorder that keeps read bytes,
// attribute entries and sizes, and a fixture that adds saved sessions to
// the cache, opens their connection and waits for completions.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../config/model/config_folder.h"
#include "../../config/model/test_protocols.h"
#include "../../foundation/qt_test_loop.h"
#include "../connection_sink_recorder.h"
#include "../engine_test_app.h"
#include "config/model/ftp_ssl_config.h"
#include "engine/base/engine_status.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/session/session_cache.h"
#include "foundation/runtime/resolver.h"

namespace ftptest {

// The FTP-over-TLS settings the test gives every configuration it makes.
struct TlsSettings {
    // True lets a server through whose certificate does not fit, by way of
    // IsCertificateVerificationDisabled().
    bool noVerify = false;
    bool ccc = false;
    // Concerns the data connections; the control connection stays encrypted with it.
    bool clearData = false;
};
// One object shared by the whole process. A configuration copies it when it is built, so a test
// has to change it before AddSession(); a later change does not reach a session that was already
// added. SetUp() puts the defaults back.
inline TlsSettings& CurrentTlsSettings()
{
    static TlsSettings settings;
    return settings;
}

// The plain remote configuration, also answering for the FTP-over-TLS part.
class TlsRemoteConfig : public twtest::PlainRemoteConfig, public IFtpSslConfig {
public:
    TlsRemoteConfig(ConnectConfigOwner* owner, uint16_t port)
        : PlainRemoteConfig(owner, port), settings_(CurrentTlsSettings())
    {
    }
    // The class has two interface bases at different addresses, so the IFtpSslConfig id has to be
    // answered with that base's own pointer. Other ids go on to PlainRemoteConfig.
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        if (iid == IID_IFtpSslConfig)
            return AnswerQueryInterface(static_cast<PlainRemoteConfig*>(this), static_cast<IFtpSslConfig*>(this), out);
        return PlainRemoteConfig::QueryInterface(iid, out);
    }
    // Overriding the counting pair here gives both bases one count, so a reference taken through
    // IFtpSslConfig can be released through the other interface.
    int32_t AddRef() override { return PlainRemoteConfig::AddRef(); }
    int32_t Release() override { return PlainRemoteConfig::Release(); }
    IConnectConfig* Clone(ConnectConfigOwner* owner) override
    {
        // The copy constructor brings settings_ along, so a clone keeps the TLS settings of its
        // source even after CurrentTlsSettings() has changed.
        TlsRemoteConfig* copy = new TlsRemoteConfig(*this);
        GiveHostPartTo(*copy, owner);
        return copy;
    }
    bool IsCertificateVerificationDisabled() override { return settings_.noVerify; }
    bool UsesGlobalCertificate() override { return true; }
    bool UsesCccAfterAuthentication() override { return settings_.ccc; }
    bool UsesUnencryptedDataChannel() override { return settings_.clearData; }
    // Leaves the string as the caller passed it; UsesGlobalCertificate() answers true, so this
    // configuration has no path of its own to give.
    void GetCertificatePath(IString*) override {}

    static IConnectConfig* Create(VProfileKey* key, ConnectConfigOwner* owner)
    {
        // Port 21 is the starting value; the keys are read afterwards so that what they hold is
        // applied over it.
        TlsRemoteConfig* config = new TlsRemoteConfig(owner, 21);
        config->ReadKeys(key);
        return config;
    }

private:
    TlsSettings settings_;
};

// "FTP/SSL (implicit)" and "FTP/SSL (explicit)" with the TLS configuration.
inline void RegisterTlsProtocols()
{
    for (const char* name : {"FTP/SSL (implicit)", "FTP/SSL (explicit)"}) {
        ProtocolModuleEntry entry;
        entry.productId = kProductFileClient;
        entry.protocolName = entry.displayName = name;
        entry.createConnectConfig = TlsRemoteConfig::Create;
        GetProtocolModuleRegistry().Append(entry);
    }
}

// Stores what a completion carries and then passes the call to SinkRecorder, in that order, so the
// data is in place once the call shows up in `calls`, which is what Await() looks for.
class Recorder : public twtest::SinkRecorder {
public:
    void OnReadComplete(uint32_t c, uint32_t s, IBuffer* buffer) override
    {
        // Bytes are taken from successful reads; a failed read leaves both destinations unchanged.
        if (s == 0 && buffer && consume)
            consume(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetDataLength());
        else if (s == 0 && buffer)
            received.append(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetDataLength());
        SinkRecorder::OnReadComplete(c, s, buffer);
    }
    void OnWriteComplete(uint32_t c, uint32_t s, IBuffer* buffer, uint32_t written) override
    {
        lastWritten = written;
        SinkRecorder::OnWriteComplete(c, s, buffer, written);
    }
    void OnGetAttributesComplete(uint32_t c, uint32_t s, FileAttributes* entry) override
    {
        // A clone is kept so that the test can look at the entry after the callback has returned.
        // A null entry clears what an earlier request left.
        attributes = VUnknownPointer<FileAttributes>(entry ? static_cast<FileAttributes*>(entry->Clone()) : nullptr);
        SinkRecorder::OnGetAttributesComplete(c, s, entry);
    }
    void OnGetFileSizeComplete(uint32_t c, uint32_t s, uint32_t low, uint32_t high) override
    {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        size = uint64_t(high) << 32 | low;
        SinkRecorder::OnGetFileSizeComplete(c, s, low, high);
    }

    std::string received;
    // Takes the read bytes instead of `received` when set.
    std::function<void(const char*, size_t)> consume;
    uint32_t lastWritten = 0;
    VUnknownPointer<FileAttributes> attributes;
    uint64_t size = 0;
};

class ConnectionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resolver belongs to the process, so the first test to get here starts it and later
        // ones find it running.
        if (!GetProcessResolver())
            StartProcessResolver();
        twtest::RegisterFileClientProtocols();
        // Settings left by an earlier test are dropped before a configuration can copy them.
        CurrentTlsSettings() = TlsSettings();
        RegisterTlsProtocols();
        RegisterFtpConnections();
        scope_.Global().SetFlag("Auto Save Options", false);
        // One second keeps the retry tests short; FailedConnectIsRetriedUntilTheAttemptLimit
        // measures its time against it.
        scope_.Global().SetNumber("Retry Delay", 1);
    }
    void TearDown() override
    {
        // The connection goes back first because that needs session_, and the fixture's own
        // session reference is dropped before the cache entries are released.
        CloseConnection();
        session_ = VUnknownPointer<Session>();
        // A session may be counted more than once in the cache, so it is released until its count
        // reaches zero and the next test starts without it.
        for (uint32_t id : ids_)
            while (GetSessionCache()->GetUseCount(id) > 0)
                GetSessionCache()->Release(id);
        twtest::UnregisterProtocols();
        // The set store_ is the sign that the factory was replaced, as the previous one may be
        // null. The old factory returns before store_ is destroyed, because the current one
        // belongs to it.
        if (store_)
            SetIniFileStoreFactory(previousStore_);
        store_.reset();
    }

    // A saved session of host:port for `user` (none when empty) with the
    // given password; `edit` changes its configuration first.
    void AddSession(const std::string& host, int port, const std::string& user, const std::string& password,
                    const std::function<void(SessionConfig&)>& edit = nullptr, const char* protocol = "FTP")
    {
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        // The number of sessions added so far keeps the paths apart: the first is Work/ftp-0, the
        // second Work/ftp-1.
        config->SetSessionPath(("Work/ftp-" + std::to_string(ids_.size())).c_str());
        config->SetTransferProtocolName(protocol);
        IConnectConfig* connect = config->GetTransferConnectConfig();
        connect->SetHostName(host.c_str());
        connect->SetPort(uint16_t(port));
        // The cast relies on the protocol's configuration being a RemoteConnectConfig, which holds
        // for TlsRemoteConfig through its base.
        static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(user.c_str());
        if (edit)
            edit(*config);
        uint32_t id = 0;
        VReportMessageParams errors;
        // A failed assertion returns from this helper alone; the caller runs on with session_ as
        // it was, null in a test that has added none.
        ASSERT_TRUE(GetSessionCache()->AddSession(config, &id, &errors)) << errors.GetText();
        ids_.push_back(id);
        session_ = VUnknownPointer<Session>(GetSessionCache()->Find(id));
        // The password is given to the session, not written into its configuration. With an empty
        // one no call is made, and a test that wants an empty password sets it itself.
        if (!password.empty())
            session_->SetPassword(password.c_str());
    }
    // The saved session "Work/vsftpd" of the session fixture folder
    // tests/engine/ftp/sessions/<folder>, read from a configuration folder
    // that holds it with `port` added; its password is given for this run.
    void AddFixtureSession(const std::string& folder, int port, const std::string& password)
    {
        // Without TW_SOURCE_DIR the path is taken from the working directory.
        const char* source = getenv("TW_SOURCE_DIR");
        std::ifstream in(std::string(source ? source : ".") + "/tests/engine/ftp/sessions/" + folder +
                         "/Sessions/Work/vsftpd.ini");
        std::stringstream saved;
        saved << in.rdbuf();
        ASSERT_FALSE(saved.str().empty()) << "no session fixture " << folder;
        char portLine[32];
        // Port 2121 becomes `D:"Port"=00000849`. The line is appended directly to the saved text,
        // which therefore has to end with a line break.
        snprintf(portLine, sizeof portLine, "D:\"Port\"=%08x\n", unsigned(port));
        store_.reset(new twtest::ConfigFolder);
        store_->Put("Sessions/Work/vsftpd.ini", saved.str() + portLine);
        // The factory is replaced before the cache is asked for the saved session, since that is
        // where it is read from.
        previousStore_ = SetIniFileStoreFactory(&store_->Factory());
        uint32_t id = 0;
        VReportMessageParams errors;
        ASSERT_TRUE(GetSessionCache()->AddSavedSession("Work/vsftpd", &id, &errors)) << errors.GetText();
        ids_.push_back(id);
        session_ = VUnknownPointer<Session>(GetSessionCache()->Find(id));
        session_->SetPassword(password.c_str());
    }
    uint32_t OpenConnection()
    {
        // The 1 stands for a session that could not be added, so a test fails on the status
        // instead of using a null pointer.
        if (!session_)
            return 1;
        return Await("connect", session_->OpenConnection(connection_, &sink_, 7));
    }
    void CloseConnection()
    {
        // Clearing connection_ makes a second call harmless, so TearDown() can follow a test that
        // closed its own. Close before adding another session, because session_ then names the new
        // one.
        if (connection_ && session_)
            session_->CloseConnection(connection_);
        connection_ = nullptr;
    }

    // Runs until the named completion arrives; its status, or 1 on time-out.
    uint32_t Await(const std::string& name, uint32_t started, int timeoutMs = 15000)
    {
        // A request that ended at once has no completion to wait for.
        if (started != kStatusPending)
            return started;
        // Counted after the request was started, so the completion has to arrive while the loop is
        // pumped, not inside the starting call. Earlier completions of the same name are not
        // mistaken for this one.
        size_t before = Count(name);
        if (!twtest::PumpUntil([&] { return Count(name) > before; }, timeoutMs))
            return 1;
        // Searched from the end, as the newest call of that name is the one awaited.
        for (auto it = sink_.calls.rbegin(); it != sink_.calls.rend(); ++it)
            if (it->name == name)
                return it->status;
        return 1;
    }
    size_t Count(const std::string& name) const
    {
        size_t n = 0;
        for (const auto& call : sink_.calls)
            n += call.name == name;
        return n;
    }
    // Sends what `produce` gives (up to the size asked for, 0 at the end) to
    // `remote` in 64 KiB writes; 0 or the first failure.
    uint32_t Upload(const std::string& remote, const std::function<size_t(char*, size_t)>& produce)
    {
        uint32_t status = Await("open", connection_->OpenFile(remote.c_str(), kOpenWrite, 0, 0, nullptr, 0));
        std::vector<char> piece(65536);
        size_t length = 0;
        // An empty source opens and closes the file without a write. After a failed write the loop
        // ends and the file is not closed here.
        while (status == 0 && (length = produce(piece.data(), piece.size())) > 0) {
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(piece.data(), uint32_t(length)));
            uint32_t taken = 0;
            status = Await("write", connection_->WriteFile(buffer, &taken));
        }
        if (status == 0)
            return Await("close", connection_->CloseFile());
        return status;
    }
    uint32_t Upload(const std::string& remote, const std::string& bytes)
    {
        std::istringstream source(bytes);
        return Upload(remote, [&](char* to, size_t size) {
            // gcount() is what read() really got: 70000 bytes come as 65536, then 4464, then 0,
            // which ends the upload.
            return size_t(source.read(to, std::streamsize(size)).gcount());
        });
    }
    // Reads `remote` from `offset` into `consume` (or the recorder's
    // `received`); 0 or the first failure other than the end of the file.
    uint32_t Download(const std::string& remote, const std::function<void(const char*, size_t)>& consume = nullptr,
                      uint64_t offset = 0)
    {
        // Set before the open so that the first read already goes to the right place, and cleared
        // below so that later reads fill `received` again.
        sink_.consume = consume;
        sink_.received.clear();
        uint32_t status = Await(
            "open", connection_->OpenFile(remote.c_str(), kOpenRead, uint32_t(offset), uint32_t(offset >> 32), nullptr, 0));
        // A successful transfer leaves this loop with kEngineEndOfFile; a failed open skips it.
        while (status == 0) {
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(65536));
            status = Await("read", connection_->ReadFile(buffer));
        }
        sink_.consume = nullptr;
        if (status != kEngineEndOfFile)
            return status;
        return Await("close", connection_->CloseFile());
    }
    bool StatusShown(uint32_t code) const
    {
        for (const auto& call : sink_.calls)
            if (call.name == "status" && call.status == code)
                return true;
        return false;
    }
    std::string Log() const
    {
        std::string all;
        for (const std::string& line : sink_.logLines)
            all += line + "\n";
        return all;
    }
    bool Logged(const std::string& line) const
    {
        // The whole line has to match; for a part of one, search Log().
        for (const std::string& l : sink_.logLines)
            if (l == line)
                return true;
        return false;
    }

    // Declared first, so it is built before the other members and destroyed after them: the
    // application outlives the session and the sink.
    twtest::EngineAppScope scope_;
    Recorder sink_;
    VUnknownPointer<Session> session_;
    // Not owned: the session hands it out in OpenConnection() and takes it back in
    // CloseConnection().
    Connection* connection_ = nullptr;
    std::vector<uint32_t> ids_;
    std::unique_ptr<twtest::ConfigFolder> store_;
    VIniFileStoreFactory* previousStore_ = nullptr;
};

}  // namespace ftptest
