// The table-driven terminal emulator of the VT family: host bytes become
// screen edits and replies to the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "halyard/emulation/character_sets.h"
#include "halyard/emulation/encoding_transformer.h"
#include "halyard/emulation/vt_tables.h"
#include "halyard/screen/term_screen.h"

class TerminalConfig;

namespace Halyard {

// What the emulator needs of its session.
class ITermSessionSite {
public:
    virtual ~ITermSessionSite() = default;
    virtual void SendBytes(const std::string& bytes) = 0;
    virtual IEncodingTransformer* GetTransformer() = 0;   // not AddRef'd
    // A visual bell runs on a timer of the session's, never blocking here.
    virtual void Bell() = 0;
};

// Function ids of the terminal keys in the key map.
const int kKeyPf1 = 208;
const int kKeyKeypad0 = 212;
const int kKeyKeypadMinus = 222;
const int kKeyKeypadComma = 223;
const int kKeyKeypadPeriod = 224;
const int kKeyKeypadEnter = 225;
const int kKeyCursorUp = 226;
const int kKeyCursorDown = 227;
const int kKeyCursorLeft = 228;
const int kKeyCursorRight = 229;
const int kKeyHoldScreen = 230;
const int kKeyPrintScreen = 231;
const int kKeyAutoPrint = 232;
const int kKeyF6 = 233;
const int kKeyF20 = 247;
const int kKeyFind = 248;
const int kKeyNextScreen = 253;

// The session's terminal settings the emulator reads.
struct EmulatorOptions {
    std::string emulation = "VT100";
    bool lineWrap = true;
    bool keypadMode = false;
    bool cursorKeyMode = false;
    bool newlineMode = false;
    bool enableKeypadSwitching = true;
    bool enableCursorKeySwitching = true;
    bool enableLineWrapSwitching = true;
    bool enableAlternateScreen = true;
    bool ignoreShiftOut = false;
    bool useAnswerback = false;
    std::string answerback;
    bool crToCrlf = false;
    bool sgrZeroResetsColor = true;
    char defaultScs = 'B';

    static EmulatorOptions FromConfig(const TerminalConfig& config);
};

class TerminalEmulator {
public:
    TerminalEmulator(TermScreen* screen, ITermSessionSite* site, const EmulatorOptions& options);

    void Reset();
    void ResetModes();
    void SetEmulation(const std::string& name);
    // Bytes may arrive cut anywhere: a sequence resumes with the next call.
    void ProcessData(const uint8_t* data, size_t length);
    void ProcessData(const std::string& data) {
        ProcessData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }

    // The bytes a terminal key sends; empty for any other id.
    std::string MapKey(int id) const;
    void SetKeypadMode(bool on) { keypadMode_ = on; }
    void SetCursorKeyMode(bool on) { cursorKeyMode_ = on; }

    bool IsEightBitControls() const { return eightBit_; }
    bool IsCursorKeyMode() const { return cursorKeyMode_; }
    bool IsKeypadMode() const { return keypadMode_; }
    bool IsInsertMode() const { return insertMode_; }
    bool IsNewlineMode() const { return newlineMode_; }
    int GetMouseMode() const { return mouseMode_; }
    uint16_t GetAttributes() const { return attributes_; }

    static const int kMaxParameters = 10;

private:
    // Sequences that read one more byte after their final.
    enum class More { None, Controls, Bang, Quote, Dollar, Skip, SecondaryDa, Vt52Row, Vt52Column, OscString };

    void Byte(uint8_t byte);
    void MoreByte(uint8_t byte);
    void Run(uint8_t action, uint8_t byte);
    void RunCsi(uint8_t action, uint8_t byte);
    void RunPrivate(uint8_t action, uint8_t byte);
    bool PrintChar(uint8_t byte);
    void PrintAscii(uint8_t byte);
    void FlushPending();
    void WrapLine();
    void DoLineFeed();
    void ToGround() { table_ = tables_.ground; }
    void ClearParameters();
    int Param(int i) const { return i < kMaxParameters ? params_[i] : 0; }
    int N() const { return params_[0] == 0 ? 1 : params_[0]; }
    void Reply(const std::string& text) { site_->SendBytes(text); }
    void SetPrefixes(bool eightBit);
    void SaveCursorState();
    void RestoreCursorState();
    void SetPrivateMode(int mode, bool on);
    void Sgr();
    void CursorTo(int row, int column);

    TermScreen* screen_;
    ITermSessionSite* site_;
    EmulatorOptions options_;
    VtKind kind_ = VtKind::Vt102;
    VtTables tables_;
    const uint8_t* table_;
    int paramIndex_ = 0;
    int params_[kMaxParameters] = {};
    More more_ = More::None;
    bool moreDigits_ = false;
    int vt52Row_ = 0;
    bool oscEscape_ = false;
    bool eightBit_ = false;
    bool singleShift2_ = false;
    bool singleShift3_ = false;
    std::string csiPrefix_ = "\033[";
    std::string ss3Prefix_ = "\033O";
    uint16_t attributes_ = 0;
    bool keypadMode_ = false;
    bool autoWrap_ = true;
    bool cursorKeyMode_ = false;
    bool newlineMode_ = false;
    bool insertMode_ = false;
    bool originMode_ = false;
    int mouseMode_ = 0;
    int designateTarget_ = 0;
    const CharacterSet* g_[4] = {};
    int gl_ = 0;
    int gr_ = 0;
    std::vector<uint8_t> tabStops_;
    struct Saved {
        uint16_t attributes = 0;
        bool originMode = false;
        bool autoWrap = true;
        const CharacterSet* g[4] = {};
    } saved_;
    bool pendingMultibyte_ = false;
    int bellBudget_ = 3;   // bells per block of host output
};

}  // namespace Halyard
