// An IConnectionSink that records which completions arrived, with their
// statuses, for the connection and session tests.
#pragma once

#include <string>
#include <vector>

#include "engine/connection/connection.h"

namespace twtest {

class SinkRecorder : public IConnectionSink {
public:
    struct Call {
        std::string name;
        uint32_t cookie;
        uint32_t status;
    };

    void OnConnectComplete(uint32_t c, uint32_t s) override { Add("connect", c, s); }
    void OnConnectionLost(uint32_t c, uint32_t s) override { Add("lost", c, s); }
    void OnReadDirectoryComplete(uint32_t c, uint32_t s) override { Add("read-directory", c, s); }
    void OnDirectoryEntries(uint32_t c, uint32_t s) override { Add("entries", c, s); }
    void OnClearListingComplete(uint32_t c, uint32_t s) override { Add("clear-listing", c, s); }
    void OnCreateDirectoryComplete(uint32_t c, uint32_t s) override { Add("create-directory", c, s); }
    void OnChangeDirectoryComplete(uint32_t c, uint32_t s) override { Add("change-directory", c, s); }
    void OnGetCurrentDirectoryComplete(uint32_t c, uint32_t s, const char*) override { Add("current", c, s); }
    void OnRemoveDirectoryComplete(uint32_t c, uint32_t s) override { Add("remove-directory", c, s); }
    void OnOpenFileComplete(uint32_t c, uint32_t s) override { Add("open", c, s); }
    void OnReadComplete(uint32_t c, uint32_t s, IBuffer*) override { Add("read", c, s); }
    void OnWriteComplete(uint32_t c, uint32_t s, IBuffer*, uint32_t) override { Add("write", c, s); }
    void OnCloseFileComplete(uint32_t c, uint32_t s) override { Add("close", c, s); }
    void OnClosedAsideComplete(uint32_t c, uint32_t token, uint32_t s) override
    {
        Add("aside", c, s);
        asideTokens.push_back(token);
    }
    void OnDeleteFileComplete(uint32_t c, uint32_t s) override { Add("delete", c, s); }
    void OnRenameComplete(uint32_t c, uint32_t s) override { Add("rename", c, s); }
    void OnGetAttributesComplete(uint32_t c, uint32_t s, FileAttributes*) override { Add("attributes", c, s); }
    void OnGetFileSizeComplete(uint32_t c, uint32_t s, uint32_t, uint32_t) override { Add("size", c, s); }
    void OnSetAttributesComplete(uint32_t c, uint32_t s) override { Add("set-attributes", c, s); }
    void OnKeepAliveComplete(uint32_t c, uint32_t s) override { Add("keep-alive", c, s); }
    void OnSendCommandComplete(uint32_t c, uint32_t s, const VStringArray*) override { Add("command", c, s); }
    void OnMessage(uint32_t c, VReportMessageParams* m) override { Add("message", c, m ? m->GetCode() : 0); }
    void OnSetPermissionsComplete(uint32_t c, uint32_t s, const VStringArray*) override { Add("permissions", c, s); }
    void OnLogText(uint32_t c, const LogTextItem* items, unsigned int count) override
    {
        for (unsigned int i = 0; i < count; ++i)
            logLines.emplace_back(items[i].text, items[i].length);
        Add("log", c, count);
    }
    void OnStatusMessage(uint32_t c, VReportMessageParams* m) override { Add("status", c, m ? m->GetCode() : 0); }
    void OnDataChannelReady(uint32_t c, uint32_t s, uintptr_t) override { Add("data-channel", c, s); }
    void OnConnectionReady(uint32_t c, uint32_t s) override { Add("ready", c, s); }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Call& call : calls)
            names.push_back(call.name);
        return names;
    }

    std::vector<Call> calls;
    std::vector<uint32_t> asideTokens;   // of the "aside" calls, in order
    std::vector<std::string> logLines;

private:
    void Add(const char* name, uint32_t cookie, uint32_t status) { calls.push_back({name, cookie, status}); }
};

}  // namespace twtest
