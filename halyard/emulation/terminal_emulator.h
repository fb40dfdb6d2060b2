// The table-driven terminal emulator of the VT family: host bytes become
// screen edits and replies to the host.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "halyard/emulation/character_sets.h"
#include "halyard/emulation/encoding_transformer.h"
#include "halyard/emulation/vt_tables.h"
#include "halyard/screen/term_screen.h"

class TerminalConfig;

namespace Halyard {

// An open pass-through print job: it takes the host's bytes up to the end
// of the printer-controller sequence.
class IPrinterStream {
public:
    // Consumes up to the end of the sequence (*consumed bytes); true while the job goes on.
    virtual bool AcceptData(const uint8_t* data, size_t length, size_t* consumed) = 0;
    virtual bool IsDone() = 0;
    virtual void Release() = 0;

protected:
    virtual ~IPrinterStream() = default;
};

// What the emulator needs of its session. Beyond the first three, each
// operation has a neutral default, so a session carries out only what it offers.
class ITermSessionSite {
public:
    virtual ~ITermSessionSite() = default;
    virtual void SendBytes(const std::string& bytes) = 0;
    virtual IEncodingTransformer* GetTransformer() = 0;   // not AddRef'd
    // A visual bell runs on a timer of the session's, never blocking here.
    virtual void Bell() = 0;

    // Encoded with the session's transformer.
    virtual void SendText(const std::u32string&) {}
    virtual void SetTitle(const std::u32string&) {}
    virtual void ResetPalette() {}
    virtual void SetPaletteEntry(int, uint32_t) {}
    // Colours as red + green x 256 + blue x 65536.
    virtual void SetDefaultForeground(uint32_t) {}
    virtual void SetDefaultBackground(uint32_t) {}
    virtual void SetCursorColor(uint32_t) {}
    // The key map: function 0 removes a key, 1 sends its argument.
    virtual void SetKeyFunction(uint32_t, int) {}
    virtual void SetKeyArgument(uint32_t, const std::string&) {}

    // The main window suspends output processing; nothing is read meanwhile.
    virtual bool IsOutputSuspended() { return false; }
    // The user holds the output: a line feed stops after flushing.
    virtual bool IsOutputHeld() { return false; }
    // The document switches the terminal to 80 or 132 columns.
    virtual void SetColumns(int) {}

    // Status line, as the session offers it (with the resize it needs).
    virtual void EnableStatusLine() {}
    virtual void DisableStatusLine() {}
    virtual void SetStatusLineIndicator() {}
    virtual void SetStatusLineHostWritable() {}
    virtual void SetActiveStatusDisplay(bool) {}

    // Printing.
    virtual void PrintScreen() {}
    virtual void PrintCursorLine() {}
    virtual void AutoPrintByte(uint8_t) {}
    virtual void StartAutoPrint() {}
    virtual void StopAutoPrint() {}
    virtual IPrinterStream* CreatePrinterStream() { return nullptr; }
    virtual void UpdatePrintCommands() {}

    // Host requests (ESC & &B...), reached only with "Execute Escape Sequence" on.
    virtual bool ExecuteEscapeSequences() { return false; }
    virtual bool SuppressExitCodes() { return false; }
    virtual bool OpenUrl(const std::string&) { return false; }
    virtual bool OpenDocument(const std::string&) { return false; }
    virtual bool SelectPrinter(const std::string&) { return false; }
    // A host asks to run the command line here: true when the site takes
    // it, asks the user and answers "S" or "F" itself once it ended; false
    // refuses it at once.
    virtual bool RunHostCommand(const std::string&) { return false; }
    virtual void RunScript(const std::string&) {}
    virtual std::string VersionText() { return ""; }
    // An ASCII paste of the file ending with Ctrl-Z; false when it cannot be opened.
    virtual bool SendFile(const std::string&) { return false; }
    virtual bool StartReceive(const std::string&, bool) { return false; }
    // The received byte count; false when the session recorded a receive error.
    virtual bool EndReceive(uint64_t* count) { *count = 0; return false; }
    // Whether resizing is allowed is the session's to judge.
    virtual bool ResizeTerminal(int, int) { return false; }
    virtual int GetMaxColumns() { return 32000; }
    virtual void StreamHostRequest(const std::string&) {}
    // The cursor's row is complete (a line feed, or a wrap into the next
    // row): the session's text log takes it.
    virtual void LogCurrentLine() {}

    // The session log, when it is open in raw mode, takes a trace text.
    virtual bool IsRawLogOpen() { return false; }
    virtual void WriteRawLog(const std::string&) {}
    // A session function of the key map (such as "TN_BREAK") carried out.
    virtual void RunSessionFunction(int) {}
    // The host's cursor shape (style as "Cursor Style": 0 block, 2 underline).
    virtual void SetCursorShape(bool /*blink*/, int /*style*/) {}
    // A Wyse host message for the document to show.
    virtual void SetHostMessage(const std::u32string&) {}
    // Every host request is written to the session's log, executed or not.
    virtual void LogHostRequest(const std::string&) {}
    // Folders the host's file requests are confined to (empty: refused).
    virtual std::string UploadFolder() { return ""; }
    virtual std::string DownloadFolder() { return ""; }
    virtual std::string ScriptsFolder() { return ""; }
    // A running script's current command sees what a block-mode screen
    // shows: asked once per refresh, then handed each character.
    virtual bool ScriptWatchesCharacters() { return false; }
    virtual void OfferScriptCharacter(char32_t) {}
};

// The received data as the emulator reads it: one byte at a time, the 8th
// bit stripped when the session says so; the session drops what is committed.
class DataReader {
public:
    DataReader(const uint8_t* data, size_t length, bool strip8thBit)
        : data_(data), length_(length), strip_(strip8thBit) {}
    bool Read(uint8_t* byte) {
        if (at_ >= length_)
            return false;
        *byte = strip_ ? (data_[at_++] & 0x7F) : data_[at_++];
        return true;
    }
    void Unread() { if (at_ > committed_) --at_; }
    void Commit() { committed_ = at_; }
    size_t Committed() const { return committed_; }
    // The bytes after the ones read, as they arrived.
    const uint8_t* Rest(size_t* length) const { *length = length_ - at_; return data_ + at_; }
    void Skip(size_t n) { at_ = std::min(length_, at_ + n); }

private:
    const uint8_t* data_;
    size_t length_;
    size_t at_ = 0;
    size_t committed_ = 0;
    bool strip_;
};

// Attribute bits only the emulator reads: the SCO and Linux font selection.
const uint16_t kAttrControlFont = 0x400;   // controls from the upper half
const uint16_t kAttrFontShift = 0x100;     // with 0x400: every byte but space from the upper half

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
    bool enableColumnSwitching = false;
    bool ignoreShiftOut = false;
    bool useAnswerback = false;
    std::string answerback;
    bool crToCrlf = false;
    bool sgrZeroResetsColor = true;
    char defaultScs = 'B';
    bool strip8thBit = false;
    bool ignoreTitleChange = false;
    bool hardResetOnEscC = false;
    bool symbolicNames = false;
    bool disablePassThrough = false;
    bool bufferPassThrough = false;
    bool jumpScroll = false;
    bool minimizeDrawing = false;
    bool displayTab = false;
    std::string displayTabString;
    bool scoLineWrap = false;
    bool dumbIgnoresCrlf = false;
    // The host may not program keys (user-defined keys, Wyse key programming).
    bool refuseHostKeys = false;
    // "WaitForStrings Ignores Color": the start of the ignore-escape flag.
    bool waitIgnoresColor = false;

    static EmulatorOptions FromConfig(const TerminalConfig& config);
};

class TerminalEmulator {
public:
    TerminalEmulator(TermScreen* screen, ITermSessionSite* site, const EmulatorOptions& options);
    virtual ~TerminalEmulator();
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    virtual void Reset();
    virtual void ResetModes();
    virtual void SetEmulation(const std::string& name);
    // Bytes may arrive cut anywhere: a sequence resumes with the next call.
    virtual void ProcessData(DataReader& reader);
    void ProcessData(const uint8_t* data, size_t length);
    void ProcessData(const std::string& data) {
        ProcessData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }

    // The bytes a terminal key sends; empty for any other id.
    virtual std::string MapKey(int id) const;

    // Hooks of the block-mode emulators. The session asks HandleSpecialKey
    // before MapKey for every key function; it calls the others only for an
    // emulator that takes typed keys itself (TakesTypedKeys).
    virtual bool HandleSpecialKey(int /*function*/) { return false; }
    virtual bool TakesTypedKeys() const { return false; }
    virtual void ClearScreen() {}
    virtual void SetCursorPosition(int /*row*/, int /*column*/) {}
    // Typed characters; the count taken.
    virtual int SendTypedText(const char32_t* /*text*/, int /*count*/) { return 0; }
    // The ignore-escape flag scripts reach through the session: only a
    // block-mode emulator keeps one (false: none here).
    virtual bool GetIgnoreEscape(bool* /*on*/) const { return false; }
    virtual bool SetIgnoreEscape(bool) { return false; }
    // The emulator writes received data to the raw log itself.
    virtual bool TracesReceivedData() const { return false; }
    void SetKeypadMode(bool on) { keypadMode_ = on; }
    void SetCursorKeyMode(bool on) { cursorKeyMode_ = on; }

    // The display's full reset: palette, modes and parser, screen and scrollback.
    void ResetTerminal();
    bool IsPrinting() const { return printer_ != nullptr; }
    void StopPrinting();
    void CheckPrintDone();
    bool IsPassThroughPrinting() const { return passThrough_; }

    bool IsEightBitControls() const { return eightBit_; }
    bool IsCursorKeyMode() const { return cursorKeyMode_; }
    bool IsKeypadMode() const { return keypadMode_; }
    bool IsInsertMode() const { return insertMode_; }
    bool IsNewlineMode() const { return newlineMode_; }
    int GetMouseMode() const { return mouseMode_; }
    uint16_t GetAttributes() const { return attributes_; }
    int GetWysePage() const { return page_; }
    bool IsWyseProtectMode() const { return wyseProtect_; }
    // Only the user lifts a lock the host set on its user-defined keys.
    bool AreUserKeysLocked() const { return udkLocked_; }
    void UnlockUserKeys() { udkLocked_ = false; }

    static const int kMaxParameters = 16;

private:
    // Sequences that read one more byte after their final.
    enum class More { None, Controls, Bang, Quote, Dollar, Skip, SecondaryDa, Vt52Row, Vt52Column, OscIntro, OscSecond };

    void Byte(uint8_t byte);
    void MoreByte(uint8_t byte);
    void Run(uint8_t action, uint8_t byte);
    void RunCsi(uint8_t action, uint8_t byte);
    void RunPrivate(uint8_t action, uint8_t byte);
    bool PrintChar(uint8_t byte);
    void PrintCodePoint(uint32_t ch, uint16_t attr);
    bool AtPlainGround() const;
    bool PrintUtf8(DataReader& reader, uint8_t lead);
    bool ColourChange(DataReader& reader);
    size_t TakeText(DataReader& reader, bool ascii, bool utf8);
    void PrintText();
    void FlushPending();
    void WrapLine();
    void DoLineFeed();
    void CountPendingLineFeeds();
    void ToGround() { table_ = tables_.ground; }
    void ClearParameters();
    // A digit or separator of a sequence's parameters.
    void Parameter(uint8_t action, uint8_t byte);
    int Param(int i) const { return i < kMaxParameters ? params_[i] : 0; }
    // Whether parameter i followed a ':' (a sub-parameter of the one before it).
    bool IsSubParameter(int i) const { return i <= paramIndex_ && i < kMaxParameters && (subParameters_ >> i & 1u); }
    int SgrColour(int& i) const;
    int N() const { return params_[0] == 0 ? 1 : params_[0]; }
    void Reply(const std::string& text) { site_->SendBytes(text); }
    void SetPrefixes(bool eightBit);
    void SaveCursorState();
    void RestoreCursorState();
    void SetPrivateMode(int mode, bool on);
    void Sgr(bool ansi = false);
    void CursorTo(int row, int column);
    // Tab stops by column, checked against both ends of the array.
    void SetTabStop(long column, bool on);
    bool IsTabStop(long column) const;
    int ReportedRow(int row) const;   // 1-based, as a position report gives it
    void StartPassThroughPrinting();
    bool ImmediateWrap() const;

    // ANSI, SCO ANSI and Wyse functions; false for an action that is not theirs.
    bool RunAnsi(uint8_t action, uint8_t byte);
    bool RunWyse(uint8_t action, uint8_t byte);
    bool RunWyseText(uint8_t action);
    // The next byte of a sequence; false (and the sequence parsed again
    // later) when it has not arrived.
    bool Arg(uint8_t* byte);
    enum class TextEnd { Done, Waiting, TooLong };
    TextEnd ArgText(const char* enders, size_t keep, std::string* text, uint8_t* ender);
    bool ApplyWyseAttribute(uint8_t a);
    void WyseAddress(uint8_t row, uint8_t column);
    void WyseFeature(uint8_t n);
    bool SelectWysePage(uint8_t p);
    void ProgramWyseKey(const std::string& text);
    void DrawBox(int row, int column);

    // Host strings: window title and colours, user-defined keys, host requests.
    bool StringByte(uint8_t byte);
    void OscIntro(uint8_t byte);
    void OscSecond(uint8_t byte);
    bool OscByte(uint8_t byte);
    void OscApply();
    void EndOsc() { oscState_ = oscSub_ = 0; oscText_.clear(); }
    void DcsByte(uint8_t byte);
    void ApplyUserDefinedKey();
    void HostLineByte(uint8_t byte);
    void HandleHostRequest(std::string text);
    void ExitCode(bool ok, const std::string& text = std::string());
    std::u32string DecodeHostText(const std::string& bytes);

    bool IsWyse() const { return kind_ == VtKind::Wyse50 || kind_ == VtKind::Wyse60; }

    TermScreen* screen_;
    ITermSessionSite* site_;
    EmulatorOptions options_;
    VtKind kind_ = VtKind::Vt102;
    VtTables tables_;
    const uint8_t* table_;
    int paramIndex_ = 0;
    int params_[kMaxParameters] = {};
    uint32_t subParameters_ = 0;
    More more_ = More::None;
    bool moreDigits_ = false;
    int vt52Row_ = 0;
    uint8_t oscIntro_ = 0;
    int oscState_ = 0;
    int oscSub_ = 0;
    std::string oscText_;
    int dcsState_ = 0;
    int dcsParamIndex_ = 0;
    int dcsParams_[kMaxParameters] = {};
    int keyNumber_ = 0;
    int hexHigh_ = -1;
    std::string keyString_;
    bool hostLine_ = false;
    std::string hostLineText_;
    bool passThrough_ = false;
    std::unique_ptr<IPrinterStream, ReleaseOwned> printer_;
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
    bool designate96_ = false;   // the designation names a 96-character set
    bool nrcMode_ = false;       // DECNRCM: national sets replace ASCII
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
    // Characters taken at once from the host's text, with their widths
    // where some take two columns (else each takes one).
    struct TextRun {
        static const int kRoom = 256;
        uint32_t text[kRoom];
        uint8_t widths[kRoom];
        int count = 0;
        bool wide = false;
    } run_;
    bool pendingMultibyte_ = false;
    DataReader* reader_ = nullptr;   // the data being processed
    int jumpCount_ = 0;              // line feeds already scrolled ahead in this call
    int pendingLineFeeds_ = 0;
    int bellBudget_ = 3;   // bells per block of host output
    bool incomplete_ = false;        // a sequence waits for bytes not yet arrived
    std::string carry_;              // of a text given to ProcessData: the bytes not yet committed
    const uint8_t* ansiPrivate_;     // the ESC [ = table
    bool scoAnsiConfigured_;         // the configured emulation, which these behaviours follow
    bool dumbConfigured_;
    int page_ = 0;
    uint16_t pageAttributes_[8] = {};
    bool wyseProtect_ = false;
    bool udkLocked_ = false;
};

}  // namespace Halyard
