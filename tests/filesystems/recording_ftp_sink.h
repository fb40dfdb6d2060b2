// A sink for the FTP engine that records every call, free of the test
// framework so that the fuzz target records the same way.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "filesystems/ftp/ftp_sink.h"

namespace ftptest {

// Flattens the FTP engine's callbacks into plain values that a caller can inspect once the engine
// has run. Add turns a reply into one Call and appends it in arrival order, so the order of
// replies can be checked as well as their contents. A field that a callback does not supply keeps
// its default, so a zero number can mean either a real zero or nothing carried. Log lines and
// downloaded bytes go to containers of their own, so their order relative to the calls is not
// kept.
struct Call {
    std::string slot;
    uint32_t status = 0;
    std::string text;     // zone, path, reply lines
    uint64_t number = 0;  // size, system type, word, bytes
    bool flag = false;    // machine format
};

class RecordingFtpSink : public VUnknown<IFtpSink> {
public:
    bool IsActiveModeAllowed() override { return activeAllowed; }
    void OnConnected(uint32_t status, const char* zone) override { Add("Connected", status, zone); }
    void OnDisconnected(uint32_t status) override { Add("Disconnected", status); }
    void OnStructureReply(uint32_t status) override { Add("Structure", status); }
    void OnModeReply(uint32_t status) override { Add("Mode", status); }
    void OnLoginReply(uint32_t status) override { Add("Login", status); }
    void OnRenameReply(uint32_t status) override { Add("Rename", status); }
    void OnMakeDirectoryReply(uint32_t status) override { Add("MakeDirectory", status); }
    void OnListingOpened(uint32_t status) override { Add("ListingOpened", status); }
    void OnListingData(uint32_t status) override { Add("ListingData", status); }
    void OnListingComplete(uint32_t status) override { Add("ListingComplete", status); }
    void OnRemoveDirectoryReply(uint32_t status) override { Add("RemoveDirectory", status); }
    void OnChangeDirectoryReply(uint32_t status) override { Add("ChangeDirectory", status); }
    void OnCurrentDirectoryReply(uint32_t status, const char* path) override { Add("CurrentDirectory", status, path); }
    void OnTransferOpened(uint32_t status) override { Add("TransferOpened", status); }
    void OnDataRead(uint32_t status, IBuffer* buffer) override
    {
        // The length is passed along, so zero bytes in the data survive.
        std::string bytes(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetDataLength());
        received += bytes;
        // The call holds only the size. Reads of 3 and 5 bytes leave two calls with the numbers 3
        // and 5 and one string of 8 bytes in received.
        Add("DataRead", status, "", bytes.size());
    }
    void OnDataWritten(uint32_t status, IBuffer*, uint32_t bytes) override { Add("DataWritten", status, "", bytes); }
    void OnDeleteReply(uint32_t status) override { Add("Delete", status); }
    void OnTransferClosed(uint32_t status) override { Add("TransferClosed", status); }
    void OnStatReply(const char* lines, uint32_t status, bool machineFormat, bool) override
    {
        // The 0 only fills the number's place so that machineFormat reaches flag. The last
        // argument is not recorded.
        Add("Stat", status, lines, 0, machineFormat);
    }
    void OnSiteReply(const char* lines, uint32_t status) override { Add("Site", status, lines); }
    // A negative type wraps in the conversion: -1 is stored as 18446744073709551615.
    void OnSystemReply(int type, uint32_t status) override { Add("System", status, "", uint64_t(type)); }
    void OnFeaturesReply() override { Add("Features", 0); }
    void OnNoopReply(uint32_t status) override { Add("Noop", status); }
    void OnSizeReply(uint32_t status, uint64_t size) override { Add("Size", status, "", size); }
    void OnCommandReply(const char* lines, uint32_t status) override { Add("Command", status, lines); }
    void OnDataChannelReady(uint32_t status, uint32_t word) override { Add("DataChannelReady", status, "", word); }
    void OnLogText(const FtpLogItem* items, uint32_t count) override
    {
        // The text is taken by its length, so it needs no terminating zero.
        for (uint32_t i = 0; i < count; ++i)
            log.push_back({std::string(items[i].text, items[i].length), items[i].kind});
    }
    void OnUtf8OptionReply() override { Add("Utf8Option", 0); }

    void Add(const char* slot, uint32_t status, const char* text = "", uint64_t number = 0, bool flag = false)
    {
        // A std::string must not be built from a null pointer, so null becomes "" and cannot be
        // told from an empty text later.
        calls.push_back({slot, status, text ? text : "", number, flag});
    }
    // The slot is the literal given to Add, such as "Login" for OnLoginReply. A misspelt slot
    // counts 0 rather than failing.
    size_t Count(const std::string& slot) const
    {
        size_t n = 0;
        for (const Call& c : calls)
            n += c.slot == slot;
        return n;
    }
    // The most recent call of `slot`.
    const Call* Last(const std::string& slot) const
    {
        // The result points into calls, so the next recorded call may invalidate it.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->slot == slot)
                return &*it;
        return nullptr;
    }
    // Both the kind and the whole text must match, whereas LoggedContaining takes part of a line
    // and ignores the kind.
    bool Logged(uint32_t kind, const std::string& text) const
    {
        for (const auto& line : log)
            if (line.second == kind && line.first == text)
                return true;
        return false;
    }
    bool LoggedContaining(const std::string& part) const
    {
        for (const auto& line : log)
            if (line.first.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::string LogText() const
    {
        // An entry of kind 2 with the text "ready" becomes the line "2 ready".
        std::string text;
        for (const auto& line : log)
            text += std::to_string(line.second) + " " + line.first + "\n";
        return text;
    }

    // The answer given by IsActiveModeAllowed, a query that leaves no Call behind.
    bool activeAllowed = true;
    std::vector<Call> calls;
    std::vector<std::pair<std::string, uint32_t>> log;
    std::string received;
};

}  // namespace ftptest
