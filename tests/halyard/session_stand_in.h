// The session side the emulator talks to, until the session engine exists:
// a UTF-8 transformer, the replies it sent and the bells it rang.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "halyard/emulation/terminal_emulator.h"
#include "screen_dump.h"

namespace twtest {

// Records what an emulator asks of its session so that a test can read it back from public fields.
// Output for the host collects in replies, one-off actions become words in log, and settings
// overwrite their own field, so only the latest value stays. The test sets the fields that the
// query methods return before it feeds the emulator. StandInPrinter writes pass-through bytes back
// into the session that created it, and Terminal ties session, screen and emulator together by
// pointer.
class SessionStandIn : public Halyard::ITermSessionSite {
public:
    explicit SessionStandIn(const char* codec = "UTF-8") : transformer(new Halyard::TextTransformer(codec)) {}
    ~SessionStandIn() override { transformer->Release(); }
    void SendBytes(const std::string& bytes) override { replies += bytes; }
    Halyard::IEncodingTransformer* GetTransformer() override { return transformer; }
    void Bell() override { ++bells; }

    // Texts arrive as UTF-8 among the replies, in order.
    void SendText(const std::u32string& text) override { replies += Utf8(text); }
    // The counter tells apart a title set twice to the same text and one set once.
    void SetTitle(const std::u32string& text) override { title = Utf8(text); ++titles; }
    // Each log entry ends with a space, so a test can compare the order of calls as one string:
    // this call followed by SetColumns(132) gives "reset-palette columns-132 ".
    void ResetPalette() override { log += "reset-palette "; }
    void SetPaletteEntry(int index, uint32_t color) override { palette[index] = color; }
    // Widening to 64 bits keeps every colour distinct from the initial -1: 0xFFFFFFFF is stored as
    // 4294967295.
    void SetDefaultForeground(uint32_t color) override { foreground = (int64_t)color; }
    void SetDefaultBackground(uint32_t color) override { background = (int64_t)color; }
    void SetCursorColor(uint32_t color) override { cursor = (int64_t)color; }
    void SetKeyFunction(uint32_t key, int function) override
    {
        // Function 0 removes the key. Any other number is not kept: it leaves an empty argument,
        // dropping an earlier one, so SetKeyArgument must come afterwards to be seen.
        if (function == 0)
            keys.erase(key);
        else
            keys[key] = "";
    }
    void SetKeyArgument(uint32_t key, const std::string& text) override { keys[key] = text; }
    bool IsOutputSuspended() override { return suspended; }
    bool IsOutputHeld() override { return held; }
    void SetColumns(int columns) override { log += "columns-" + std::to_string(columns) + " "; }
    void EnableStatusLine() override { log += "status-on "; }
    void DisableStatusLine() override { log += "status-off "; }
    void SetStatusLineIndicator() override { log += "indicator "; }
    void SetStatusLineHostWritable() override { log += "host-writable "; }
    void SetActiveStatusDisplay(bool on) override { log += on ? "active-status " : "active-main "; }
    void PrintScreen() override { log += "print-screen "; }
    void PrintCursorLine() override { log += "print-line "; }
    void AutoPrintByte(uint8_t) override { ++autoPrintBytes; }
    void StartAutoPrint() override { log += "auto-on "; }
    void StopAutoPrint() override { log += "auto-off "; }
    Halyard::IPrinterStream* CreatePrinterStream() override;
    bool ExecuteEscapeSequences() override { return executeEscapes; }
    bool OpenUrl(const std::string& url) override { log += "url[" + url + "] "; return true; }
    // Asks, then runs the command, which fails; refused when not agreed.
    bool RunHostCommand(const std::string& command) override
    {
        // Logged before the check, so a refused command leaves the confirm entry alone, without a
        // shell entry or a reply.
        log += "confirm[" + command + "] ";
        if (!confirmCommands)
            return false;
        log += "shell[" + command + "] ";
        replies += "F";
        return true;
    }
    std::string VersionText() override { return "8.3.1 (build 42)"; }
    bool StartReceive(const std::string& path, bool hex) override
    {
        log += "receive[" + path + (hex ? ",hex" : "") + "] ";
        return true;
    }
    // The test chooses the count through received; the pointer must not be null.
    bool EndReceive(uint64_t* count) override { *count = received; return true; }
    bool ResizeTerminal(int rows, int columns) override
    {
        // Rows come first: 24 rows and 80 columns give "resize[24x80] ".
        log += "resize[" + std::to_string(rows) + "x" + std::to_string(columns) + "] ";
        return true;
    }
    void StreamHostRequest(const std::string& text) override { log += "stream[" + text + "] "; }
    void SetCursorShape(bool blink, int style) override
    {
        log += std::string("cursor[") + (blink ? "blink," : "steady,") + std::to_string(style) + "] ";
    }
    void SetHostMessage(const std::u32string& text) override { hostMessage = Utf8(text); }
    void LogHostRequest(const std::string& text) override { requests.push_back(text); }
    std::string UploadFolder() override { return "/up"; }
    std::string DownloadFolder() override { return "/down"; }
    std::string ScriptsFolder() override { return "/scripts"; }
    void RunScript(const std::string& path) override { log += "script[" + path + "] "; }
    // Sends the file as an ASCII paste ending with Ctrl-Z; a path naming "missing" cannot be opened.
    bool SendFile(const std::string& path) override
    {
        // The attempt is logged even when the path is then refused.
        log += "send[" + path + "] ";
        if (path.find("missing") != std::string::npos)
            return false;
        replies += "line\r\x1a";
        return true;
    }

    Halyard::IEncodingTransformer* transformer;
    std::string replies;
    int bells = 0;
    std::string title;
    int titles = 0;
    std::map<int, uint32_t> palette;
    // -1 means that the colour was never set.
    int64_t foreground = -1, background = -1, cursor = -1;
    std::map<uint32_t, std::string> keys;
    std::string log;
    int autoPrintBytes = 0;
    bool executeEscapes = false;
    bool suspended = false;
    bool held = false;
    uint64_t received = 0;
    bool confirmCommands = true;
    std::string hostMessage;
    std::vector<std::string> requests;
    // What pass-through print jobs took, and when the job ends: after the
    // bytes "\033[4i" as a printer does.
    std::string printed;
    int printJobs = 0;
};

// A print job that ends at ESC [ 4 i.
class StandInPrinter : public Halyard::IPrinterStream {
public:
    // The session is borrowed, so it must outlive the printer.
    explicit StandInPrinter(SessionStandIn* session) : session_(session) {}
    // Looks for the terminator in the kept tail plus the new bytes, because it may be split
    // between calls. Consumed counts only bytes of this call; whatever follows the terminator
    // stays with the caller.
    bool AcceptData(const uint8_t* data, size_t length, size_t* consumed) override
    {
        std::string all = tail_ + std::string((const char*)data, length);
        size_t end = all.find("\033[4i");
        if (end == std::string::npos) {
            session_->printed += std::string((const char*)data, length);
            // Three bytes are one less than the terminator, enough to complete any split one.
            tail_ = all.substr(all.size() > 3 ? all.size() - 3 : 0);
            *consumed = length;
            return true;
        }
        // Tail bytes were counted by an earlier call, so they are subtracted. After "ab\033[" the
        // tail is "b\033["; then "4iX" matches at 1 and take is 1 + 4 - 3 = 2, leaving X. The tail
        // is shorter than the terminator, so take is at least 1.
        size_t take = end + 4 - tail_.size();
        session_->printed += std::string((const char*)data, take);
        *consumed = take;
        tail_.clear();
        return false;
    }
    // The end of a job shows only in AcceptData returning false.
    bool IsDone() override { return false; }
    // There is no reference count: the first Release destroys the printer.
    void Release() override { delete this; }

private:
    SessionStandIn* session_;
    std::string tail_;
};

inline Halyard::IPrinterStream* SessionStandIn::CreatePrinterStream()
{
    ++printJobs;
    // The caller owns the printer and ends it with Release.
    return new StandInPrinter(this);
}

// A screen and an emulator over the stand-in.
struct Terminal {
    // The third screen argument is never below 132: 20 columns pass 132, 150 columns pass 150.
    explicit Terminal(const std::string& emulation, int rows = 6, int columns = 20, int scrollback = 50,
                      bool alternateScreen = true)
        : screen(rows, columns, std::max(columns, 132), scrollback, false, true, false),
          emulator(&screen, &session, Options(emulation, alternateScreen)) {}
    Terminal(const Halyard::EmulatorOptions& options, int rows = 6, int columns = 20)
        : screen(rows, columns, std::max(columns, 132), 50, false, true, false), emulator(&screen, &session, options) {}

    // Static, so the constructor can call it before the members exist, and a test can adjust the
    // result and pass it to the other constructor.
    static Halyard::EmulatorOptions Options(const std::string& emulation, bool alternateScreen = true)
    {
        Halyard::EmulatorOptions options;
        options.emulation = emulation;
        options.enableAlternateScreen = alternateScreen;
        return options;
    }

    // Members are built in this order and destroyed in reverse. The emulator receives pointers to
    // the other two, so it must stay last.
    SessionStandIn session;
    Halyard::TermScreen screen;
    Halyard::TerminalEmulator emulator;
};

}  // namespace twtest
