// What the FTP connection tests share: a recorder that keeps read bytes,
// attribute entries and sizes, and a fixture that adds saved sessions to
// the cache, opens their connection and waits for completions.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../config/model/test_protocols.h"
#include "../../foundation/qt_test_loop.h"
#include "../connection_sink_recorder.h"
#include "../engine_test_app.h"
#include "engine/base/engine_status.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/session/session_cache.h"
#include "foundation/runtime/resolver.h"

namespace ftptest {

class Recorder : public twtest::SinkRecorder {
public:
    void OnReadComplete(uint32_t c, uint32_t s, IBuffer* buffer) override
    {
        if (s == 0 && buffer)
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
        attributes = VUnknownPointer<FileAttributes>(entry ? static_cast<FileAttributes*>(entry->Clone()) : nullptr);
        SinkRecorder::OnGetAttributesComplete(c, s, entry);
    }
    void OnGetFileSizeComplete(uint32_t c, uint32_t s, uint32_t low, uint32_t high) override
    {
        size = uint64_t(high) << 32 | low;
        SinkRecorder::OnGetFileSizeComplete(c, s, low, high);
    }

    std::string received;
    uint32_t lastWritten = 0;
    VUnknownPointer<FileAttributes> attributes;
    uint64_t size = 0;
};

class ConnectionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GetProcessResolver())
            StartProcessResolver();
        twtest::RegisterFileClientProtocols();
        RegisterFtpConnections();
        scope_.Global().SetFlag("Auto Save Options", false);
        scope_.Global().SetNumber("Retry Delay", 1);
    }
    void TearDown() override
    {
        CloseConnection();
        session_ = VUnknownPointer<Session>();
        for (uint32_t id : ids_)
            while (GetSessionCache()->GetUseCount(id) > 0)
                GetSessionCache()->Release(id);
        twtest::UnregisterProtocols();
    }

    // A saved session of host:port for `user` (none when empty) with the
    // given password; `edit` changes its configuration first.
    void AddSession(const std::string& host, int port, const std::string& user, const std::string& password,
                    const std::function<void(SessionConfig&)>& edit = nullptr, const char* protocol = "FTP")
    {
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath(("Work/ftp-" + std::to_string(ids_.size())).c_str());
        config->SetTransferProtocolName(protocol);
        IConnectConfig* connect = config->GetTransferConnectConfig();
        connect->SetHostName(host.c_str());
        connect->SetPort(uint16_t(port));
        static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(user.c_str());
        if (edit)
            edit(*config);
        uint32_t id = 0;
        VReportMessageParams errors;
        ASSERT_TRUE(GetSessionCache()->AddSession(config, &id, &errors)) << errors.GetText();
        ids_.push_back(id);
        session_ = VUnknownPointer<Session>(GetSessionCache()->Find(id));
        if (!password.empty())
            session_->SetPassword(password.c_str());
    }
    uint32_t OpenConnection()
    {
        if (!session_)
            return 1;
        return Await("connect", session_->OpenConnection(connection_, &sink_, 7));
    }
    void CloseConnection()
    {
        if (connection_ && session_)
            session_->CloseConnection(connection_);
        connection_ = nullptr;
    }

    // Runs until the named completion arrives; its status, or 1 on time-out.
    uint32_t Await(const std::string& name, uint32_t started, int timeoutMs = 15000)
    {
        if (started != kStatusPending)
            return started;
        size_t before = Count(name);
        if (!twtest::PumpUntil([&] { return Count(name) > before; }, timeoutMs))
            return 1;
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
        for (const std::string& l : sink_.logLines)
            if (l == line)
                return true;
        return false;
    }

    twtest::EngineAppScope scope_;
    Recorder sink_;
    VUnknownPointer<Session> session_;
    Connection* connection_ = nullptr;
    std::vector<uint32_t> ids_;
};

}  // namespace ftptest
