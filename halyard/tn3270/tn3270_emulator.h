// The 3270 terminal over TN3270: host records (commands, orders, structured
// fields) build a presentation buffer shown on the session's screen; keys
// edit its fields and send AID records with the modified fields back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "halyard/emulation/terminal_emulator.h"
#include "halyard/tn3270/tn3270_buffer.h"

namespace Halyard {

class Tn3270Emulator : public TerminalEmulator {
public:
    // The alternate buffer takes the screen's size; the default one is 24x80.
    Tn3270Emulator(TermScreen* screen, ITermSessionSite* site, const EmulatorOptions& options);
    ~Tn3270Emulator() override;

    void Reset() override;
    void ResetModes() override {}
    void SetEmulation(const std::string&) override {}
    using TerminalEmulator::ProcessData;
    void ProcessData(DataReader& reader) override;
    std::string MapKey(int) const override { return std::string(); }
    bool HandleSpecialKey(int function) override;
    bool TakesTypedKeys() const override { return true; }
    void ClearScreen() override;
    void SetCursorPosition(int row, int column) override;
    int SendTypedText(const char32_t* text, int count) override;
    bool TracesReceivedData() const override { return true; }
    // Kept for scripts; no 3270 order is ever offered to them anyway.
    bool GetIgnoreEscape(bool* on) const override
    {
        *on = ignoreEscape_;
        return true;
    }
    bool SetIgnoreEscape(bool on) override
    {
        ignoreEscape_ = on;
        return true;
    }

    const Tn3270Buffer& CurrentBuffer() const { return *current_; }
    bool IsAlternateCurrent() const { return current_ == alternate_.get(); }
    bool IsKeyboardLocked() const { return locked_; }
    bool IsInsertMode() const { return insert_; }

private:
    // The bytes of the received data being parsed.
    struct Input {
        const uint8_t* data;
        size_t end;
        size_t at;
        bool Read(uint8_t* byte)
        {
            if (at >= end)
                return false;
            *byte = data[at++];
            return true;
        }
        bool AtEnd() const { return at >= end; }
        bool AtRecordEnd() const { return at + 1 < end && data[at] == 0xFF && data[at + 1] == 0xEF; }
    };
    // The attributes the next data characters of a record get.
    struct Current {
        Tn3270AttributeSet attributes;
        bool perCharacter = false;
    };

    // --- inbound (tn3270_inbound.cpp) ---
    bool CommandRecord(Input& in, bool inStructuredField);
    bool Orders(Input& in);
    bool Order(uint8_t order, Input& in, Current& current);
    bool StructuredFieldRecord(Input& in);
    bool StructuredField(Input& in, size_t fieldEnd, uint8_t identifier);
    bool ReadStopAddress(Input& in, uint32_t* stop);
    bool ApplyPair(uint8_t type, uint8_t value, Current& current, bool* fieldGiven);
    void EraseWrite(Tn3270Buffer* buffer, uint8_t wcc);
    void ProgramTab(Current& current);
    void RefreshScreen(uint32_t from, uint32_t to);
    void RefreshAll() { RefreshScreen(0, current_->Size()); }

    // --- outbound (tn3270_replies.cpp) ---
    void SendRecord(const std::string& record);
    void Trace(const char* label, const uint8_t* bytes, size_t length);
    void SendAid();
    std::string ModifiedFields() const;
    std::string FieldData(uint32_t from, uint32_t* end) const;
    void SendReadBuffer();
    void SendReadModified(bool all);
    void SendReadPartitionReply(uint8_t type);
    std::string QueryReplies() const;
    void MoveCursorBy(int delta);

    TermScreen* screen_;
    ITermSessionSite* site_;
    std::unique_ptr<Tn3270Buffer> default_;
    std::unique_ptr<Tn3270Buffer> alternate_;
    Tn3270Buffer* current_;
    uint8_t aid_ = 0x60;
    bool locked_ = false;
    bool insert_ = false;
    bool lastWasData_ = false;
    int replyState_ = 0;      // 1 an AID was sent, 2 a read-partition reply
    int partitionKind_ = 0;   // which read-partition reply a Read Modified repeats
    bool ignoreEscape_;
};

}  // namespace Halyard
