// The two kinds of transfer job: between one remote session and the local
// file system (upload or download), and between two remote sessions, where
// the data goes directly from one FTP server to the other when both allow
// it and is relayed through this process otherwise.
#pragma once

#include "engine/transfer/transfer_operation.h"

class SingleServerTransferOperation : public TransferOperation {
public:
    SingleServerTransferOperation() : m_remoteSide(0) {}
    bool Initialize(const TransferRequest& request) override;
    uint32_t GetRemoteSide() const { return m_remoteSide; }
    TransferRestartParameters* GetSessionRestartParameters() override;

protected:
    VString GetSessionName() override;
    void SaveRestartParameters(TransferRestartParameters& record) override;
    void StartDataTransfer(uint32_t typeBits) override { OpenSourceFile(typeBits); }
    bool AreConnectionsReady() override;
    void OnConnectionsNotReady() override;
    void GetLogPrefixFormats(uint32_t side, const char** format, const char** withParent,
                             uint32_t* sessionId) override;
    const char* GetDirectionWord() override { return m_remoteSide == kSource ? "download" : "upload"; }
    void LogToSessions(VReportMessageParams& message, uint32_t kind, uint32_t flags) override;

private:
    uint32_t m_remoteSide;
};

class ServerToServerTransferOperation : public TransferOperation {
public:
    bool Initialize(const TransferRequest& request) override;
    // A job between two servers is never resumed.
    TransferRestartParameters* GetSessionRestartParameters() override { return nullptr; }

protected:
    VString GetSessionName() override;
    void SaveRestartParameters(TransferRestartParameters&) override {}
    void StartDataTransfer(uint32_t typeBits) override;
    bool AreConnectionsReady() override;
    void OnConnectionsNotReady() override;
    void GetLogPrefixFormats(uint32_t side, const char** format, const char** withParent,
                             uint32_t* sessionId) override;
    const char* GetDirectionWord() override { return "transfer"; }
    void LogToSessions(VReportMessageParams& message, uint32_t kind, uint32_t flags) override;
    void OnDataChannelReady(uint32_t side, uint32_t status, uintptr_t address) override;

private:
    uint32_t m_typeBits = 0;
};
