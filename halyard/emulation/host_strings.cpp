// Host sequences that carry text: OSC window titles and colours, DCS
// user-defined keys, and the ESC & host-request line.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/text/hex_dump.h"
#include "halyard/emulation/terminal_emulator.h"

namespace Halyard {

namespace {

const int kKeyFunctionRemove = 0;
const int kKeyFunctionSend = 1;
const size_t kMaxHostLine = 4096;
// OSC texts and key strings have no end of their own: past this the excess is dropped.
const size_t kMaxHostString = 4096;
const size_t kMaxTitle = 256;
const uint32_t kKeyShiftBit = 0x08000000u;
const uint32_t kKeyAltBit = 0x10000000u;
const uint32_t kVirtualF1 = 0x70;

int HexDigit(uint8_t c) { return HexDigitValue((char)c); }

// "rgb:RR/GG/BB": three hex fields after the first ':', each cut to 8 bits.
bool ParseRgbSpec(const std::string& spec, uint32_t* color) {
    size_t colon = spec.find(':');
    if (colon == std::string::npos)
        return false;
    uint32_t fields[3] = {0, 0, 0};
    int field = 0;
    for (size_t i = colon + 1; i < spec.size() && field < 3; ++i) {
        if (spec[i] == '/') {
            ++field;
            continue;
        }
        int d = HexDigit((uint8_t)spec[i]);
        fields[field] = (fields[field] * 16 + (uint32_t)(d < 0 ? 255 : d)) & 0xFF;
    }
    *color = fields[0] + fields[1] * 256 + fields[2] * 65536;
    return true;
}

// The key a user-defined key number programs in one layer; 0 for none.
uint32_t UserDefinedKeyCode(int layer, int number) {
    static const int kFirst[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};     // F1-F12
    static const int kSecond[] = {25, 26, 28, 29, 31, 32, 33, 34, 35, 36};            // F3-F12
    // Modifiers of the two groups per layer; ~0u: the layer has no such group.
    static const uint32_t kFirstMods[] = {kKeyShiftBit, ~0u, kKeyShiftBit, kKeyAltBit, kKeyShiftBit | kKeyAltBit};
    static const uint32_t kSecondMods[] = {kKeyShiftBit | kKeyAltBit, kKeyAltBit, kKeyShiftBit | kKeyAltBit, ~0u, ~0u};
    if (layer < 0 || layer > 4)
        return 0;
    for (int i = 0; i < 12; ++i)
        if (kFirst[i] == number && kFirstMods[layer] != ~0u)
            return (kVirtualF1 + (uint32_t)i) | kFirstMods[layer];
    for (int i = 0; i < 10; ++i)
        if (kSecond[i] == number && kSecondMods[layer] != ~0u)
            return (kVirtualF1 + 2 + (uint32_t)i) | kSecondMods[layer];
    return 0;
}

bool StartsWithNoCase(const std::string& text, const char* word) {
    size_t i = 0;
    for (; word[i]; ++i)
        if (i >= text.size() || tolower((unsigned char)text[i]) != tolower((unsigned char)word[i]))
            return false;
    return true;
}

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A whole decimal number, or -1.
long WholeNumber(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return strtol(t.c_str(), nullptr, 10);
}

// A host's relative path inside one of the session's folders; empty when
// it is absolute, climbs out with "..", or the folder is not set.
std::string ConfinedPath(const std::string& folder, const std::string& path) {
    if (folder.empty() || path.empty() || path[0] == '/' || path.find('\0') != std::string::npos)
        return "";
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (path.compare(start, slash - start, "..") == 0 && slash - start == 2)
            return "";
        start = slash + 1;
    }
    return folder + (folder.back() == '/' ? "" : "/") + path;
}

}  // namespace

// The string states take each byte before any table; true when it was theirs.
bool TerminalEmulator::StringByte(uint8_t byte) {
    if (dcsState_) {
        DcsByte(byte);
        return true;
    }
    if (oscState_)
        return OscByte(byte);
    if (hostLine_) {
        HostLineByte(byte);
        return true;
    }
    return false;
}

std::u32string TerminalEmulator::DecodeHostText(const std::string& bytes) {
    IEncodingTransformer* transformer = site_->GetTransformer();
    transformer->ClearInput();
    std::u32string text;
    for (char c : bytes) {
        if (!transformer->AddByte((uint8_t)c)) {
            transformer->ClearInput();
            transformer->AddByte((uint8_t)c);
        }
        uint32_t ch;
        if (transformer->Decode(&ch)) {
            text += (char32_t)ch;
            transformer->ClearInput();
        }
    }
    transformer->ClearInput();
    return text;
}

// --- OSC ---

void TerminalEmulator::OscIntro(uint8_t byte) {
    EndOsc();
    if (byte == 'R') {
        site_->ResetPalette();
    } else if (byte == ';') {
        oscState_ = 1;
    } else {
        // The next byte decides; it is awaited rather than judged by where the block ended.
        oscIntro_ = byte;
        more_ = More::OscSecond;
    }
}

void TerminalEmulator::OscSecond(uint8_t byte) {
    if (oscIntro_ == '4') {
        if (byte == ';')
            oscState_ = 2;
    } else if (oscIntro_ == '1') {
        if (byte >= '0' && byte <= '2') {
            oscState_ = 4 + (byte - '0');
            oscSub_ = 1;
        } else if (byte == ';') {
            oscState_ = 1;
        }
    } else if (byte == ';') {
        oscState_ = 1;
    }
}

// False when the byte ends a title and is then processed as usual.
bool TerminalEmulator::OscByte(uint8_t byte) {
    if (oscState_ == 1 && (byte == '\r' || byte == '\n')) {
        EndOsc();
        return false;
    }
    if (oscSub_ == 1) {
        if (byte == ';')
            oscSub_ = 0;
        else
            EndOsc();
        return true;
    }
    if (oscSub_ == 2) {
        // After ESC: a palette is applied whatever follows; the others only on ESC \.
        if (oscState_ == 2 || byte == '\\')
            OscApply();
        EndOsc();
        return true;
    }
    if (byte == 0x1B) {
        oscSub_ = 2;
    } else if (byte == 0x07) {
        OscApply();
        EndOsc();
    } else if (oscText_.size() < kMaxHostString) {
        oscText_ += (char)byte;
    }
    return true;
}

void TerminalEmulator::OscApply() {
    if (oscState_ == 1) {
        if (options_.ignoreTitleChange)
            return;
        // No control of the host's reaches the window title, and no more than a title's length.
        std::u32string title;
        for (char32_t c : DecodeHostText(oscText_))
            if (c >= 0x20 && !(c >= 0x7F && c < 0xA0) && title.size() < kMaxTitle)
                title += c;
        site_->SetTitle(title);
        return;
    }
    std::vector<std::string> items;
    for (size_t start = 0;;) {
        size_t semi = oscText_.find(';', start);
        items.push_back(oscText_.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos)
            break;
        start = semi + 1;
    }
    uint32_t color;
    if (oscState_ == 2) {
        for (size_t i = 0; i + 1 < items.size(); i += 2) {
            if (!ParseRgbSpec(items[i + 1], &color))
                break;
            long index = strtol(items[i].c_str(), nullptr, 10);
            if (index >= 0 && index < 256)
                site_->SetPaletteEntry((int)index, color);
        }
        return;
    }
    bool repaint = false;
    int state = oscState_;
    for (const std::string& item : items) {
        if (state == 0)
            break;
        if (ParseRgbSpec(item, &color)) {
            if (state == 4)
                site_->SetDefaultForeground(color);
            else if (state == 5)
                site_->SetDefaultBackground(color);
            else
                site_->SetCursorColor(color);
            repaint |= state != 6;
        }
        state = state == 6 ? 0 : state + 1;
    }
    if (repaint)
        screen_->RepaintAll();
}

// --- DCS: user-defined keys ---

void TerminalEmulator::DcsByte(uint8_t byte) {
    if (byte == 0x1B) {
        dcsState_ = 5;
        return;
    }
    if (byte == 0x9C) {
        ApplyUserDefinedKey();
        dcsState_ = 0;
        return;
    }
    switch (dcsState_) {
    case 1:
        if (byte >= '0' && byte <= '9') {
            int& p = dcsParams_[dcsParamIndex_];
            p = p > 100000 ? p : p * 10 + (byte - '0');
        } else if (byte == ';') {
            if (dcsParamIndex_ < kMaxParameters - 1)
                dcsParams_[++dcsParamIndex_] = 0;
        } else if (byte == '|' && (udkLocked_ || options_.refuseHostKeys)) {
            dcsState_ = 4;   // the keys are locked, or the host may not program them
        } else if (byte == '|') {
            dcsState_ = 2;
            keyNumber_ = 0;
            keyString_.clear();
            hexHigh_ = -1;
            // A second parameter of 0 locks the keys once this string has defined them.
            if (dcsParams_[1] == 0)
                udkLocked_ = true;
            if (dcsParams_[0] == 0) {
                for (uint32_t f = 0; f < 12; ++f)
                    for (uint32_t mods : {0u, kKeyShiftBit, kKeyAltBit, kKeyShiftBit | kKeyAltBit})
                        site_->SetKeyFunction((kVirtualF1 + f) | mods, kKeyFunctionRemove);
            }
        } else {
            dcsState_ = 4;
        }
        break;
    case 2:
        if (byte >= '0' && byte <= '9')
            keyNumber_ = std::min(keyNumber_ * 10 + (byte - '0'), 100000);
        else if (byte == '/')
            dcsState_ = 3;
        else
            dcsState_ = 4;
        break;
    case 3:
        if (hexHigh_ < 0 && byte == ';') {
            ApplyUserDefinedKey();
            dcsState_ = 2;
        } else if (hexHigh_ < 0) {
            hexHigh_ = byte;   // the low digit follows, maybe in the next block
        } else {
            int high = HexDigit((uint8_t)hexHigh_), low = HexDigit(byte);
            hexHigh_ = -1;
            if (high >= 0 && low >= 0 && keyString_.size() < kMaxHostString)
                keyString_ += (char)(high * 16 + low);
        }
        break;
    case 5:
        if (byte == '\\') {
            ApplyUserDefinedKey();
            dcsState_ = 0;
        }
        break;
    default:
        break;
    }
}

void TerminalEmulator::ApplyUserDefinedKey() {
    int layer = dcsParams_[2];
    if (keyNumber_ >= 11 && keyNumber_ <= 140 && layer * 26 + keyNumber_ - 11 < 130) {
        uint32_t key = UserDefinedKeyCode(layer, keyNumber_);
        if (key) {
            site_->SetKeyFunction(key, kKeyFunctionSend);
            site_->SetKeyArgument(key, keyString_);
        }
    }
    keyNumber_ = 0;
    keyString_.clear();
    hexHigh_ = -1;
}

// --- ESC & host requests ---

void TerminalEmulator::HostLineByte(uint8_t byte) {
    if (hostLineText_.size() > kMaxHostLine) {
        hostLine_ = false;
        hostLineText_.clear();
        return;
    }
    if (byte != '\r' && byte != '\n') {
        hostLineText_ += (char)byte;
        return;
    }
    hostLine_ = false;
    std::string line;
    line.swap(hostLineText_);
    if (line.compare(0, 2, "&B") != 0)
        return;
    site_->LogHostRequest(line.substr(2));
    if (site_->ExecuteEscapeSequences())
        HandleHostRequest(line.substr(2));
}

// The request's text and its exit code go out together, as one send.
void TerminalEmulator::ExitCode(bool ok, const std::string& text) {
    std::u32string out;
    for (unsigned char c : text)
        out += char32_t(c);
    if (!site_->SuppressExitCodes())
        out += ok ? U'S' : U'F';
    if (!out.empty())
        site_->SendText(out);
}

void TerminalEmulator::HandleHostRequest(std::string text) {
    text = text.substr(0, text.find('\r'));
    if (text.empty()) {
        ExitCode(true);
        return;
    }
    auto argument = [&text](const char* word) { return text.substr(strlen(word)); };
    if (StartsWithNoCase(text, "url ")) {
        ExitCode(site_->OpenUrl(argument("url ")));
    } else if (StartsWithNoCase(text, "open ")) {
        ExitCode(site_->OpenDocument(argument("open ")));
    } else if (StartsWithNoCase(text, "printer ")) {
        ExitCode(site_->SelectPrinter(argument("printer ")));
    } else if (StartsWithNoCase(text, "shell ")) {
        // Runs only when the user agrees to this very command.
        if (!site_->RunHostCommand(argument("shell ")))
            ExitCode(false);
    } else if (StartsWithNoCase(text, "script ")) {
        std::string path = ConfinedPath(site_->ScriptsFolder(), Trim(argument("script ")));
        if (!path.empty())
            site_->RunScript(path);
        ExitCode(!path.empty());
    } else if (StartsWithNoCase(text, "version")) {
        ExitCode(true, site_->VersionText() + "\r");
    } else if (StartsWithNoCase(text, "send ")) {
        std::string path = ConfinedPath(site_->UploadFolder(), Trim(argument("send ")));
        if (path.empty() || !site_->SendFile(path))
            ExitCode(false);
    } else if (StartsWithNoCase(text, "receive ")) {
        uint64_t count;
        site_->EndReceive(&count);   // an open receive file is closed first
        std::string path = Trim(argument("receive "));
        bool hex = path.size() >= 7 && StartsWithNoCase(path.substr(path.size() - 7), " BINHEX");
        if (hex)
            path = Trim(path.substr(0, path.size() - 7));
        path = ConfinedPath(site_->DownloadFolder(), path);
        ExitCode(!path.empty() && site_->StartReceive(path, hex));
    } else if (StartsWithNoCase(text, "endreceive")) {
        uint64_t count = 0;
        bool ok = site_->EndReceive(&count);
        ExitCode(ok, std::to_string(count) + " bytes\r");
    } else if (StartsWithNoCase(text, "window-size ")) {
        std::string size = argument("window-size ");
        size_t semi = size.find(';');
        long rows = semi == std::string::npos ? -1 : WholeNumber(size.substr(0, semi));
        long columns = semi == std::string::npos ? -1 : WholeNumber(size.substr(semi + 1));
        bool ok = rows >= 5 && rows <= 200 && columns >= 20 && columns <= site_->GetMaxColumns() &&
                  site_->ResizeTerminal((int)rows, (int)columns);
        ExitCode(ok);
    } else {
        site_->StreamHostRequest(text);
    }
}

}  // namespace Halyard
