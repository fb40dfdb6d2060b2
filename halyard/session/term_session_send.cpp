// What the session sends: key presses through the key maps, text and bytes
// through the send buffer, escaped strings with their pauses and prompt
// waits, pastes, the anti-idle string and the protocol keepalive.
#include <unistd.h>

#include <cstring>

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "foundation/base/platform_utils.h"
#include "foundation/base/small_utils.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/vunicode_string.h"
#include "halyard/runtime/network_interfaces.h"
#include "halyard/printing/session_printing.h"
#include "halyard/printing/session_printing.h"
#include "halyard/session/term_session.h"
#include "widgets/keys/key_info.h"

namespace Halyard {

namespace {

const uint32_t kVkBackspace = 8;
const uint32_t kVkTab = 9;
const uint32_t kVkEnter = 13;
const uint32_t kVkPrintScreen = 44;
const uint32_t kVkDelete = 46;
const uint32_t kVkContextMenu = 93;
const uint32_t kVkF4 = 115;
const uint32_t kVkNumLock = 144;
const int kMappedNumLock = 256;

const char32_t kEsc = 0x1B;

// Waits for the prompt text in what arrives after a line was sent.
class PromptWaiter : public ILogonScript {
public:
    explicit PromptWaiter(const VString& prompt) : m_prompt(prompt.GetString()) {}
    void Feed(const TermDataBuffer& buffer) override
    {
        if (m_found || m_prompt.empty())
            return;
        m_seen.append(reinterpret_cast<const char*>(buffer.Current()), size_t(buffer.Unread()));
        if (m_seen.find(m_prompt) != std::string::npos)
            m_found = true;
        else if (m_seen.size() > m_prompt.size())
            m_seen.erase(0, m_seen.size() - m_prompt.size());
    }
    bool IsFinished() override { return m_found || m_prompt.empty(); }

private:
    std::string m_prompt;
    std::string m_seen;
    bool m_found = false;
};

std::wstring Wide(const std::u32string& text) { return std::wstring(text.begin(), text.end()); }

std::u32string Points(const VString& text)
{
    VUnicodeString wide(text);
    return std::u32string(wide.GetString(), wide.GetString() + wide.GetLength());
}

}  // namespace

bool TermSession::IsMetaKeyActive()
{
    return IsConnected() && Terminal().m_emacsMode && !m_sftpTab;
}

void TermSession::ResetIdle()
{
    ScopedLock guard(&m_lock);
    m_idleSeconds = m_keepaliveSeconds = 0;
}

// --- key presses ---

void TermSession::OnKeyDown(IKeyInfo& key, bool /*repeat*/)
{
    ITermView* view = GetView();
    uint32_t vk = key.GetVirtualKey();
    if (view && vk == kVkNumLock && view->GetMappedNumLock() == kMappedNumLock)
        return;
    if (m_inputBlock > 0) {
        if (vk == kVkEnter && !key.IsAlt()) {
            if (view)
                view->SetKeyHandled(true);
            if (m_countdown > 0)
                ReconnectNow();
            return;
        }
        bool tabSwitch = key.IsCtrl() && (vk == kVkTab || vk == kVkF4);
        if (!key.IsAlt() && !tabSwitch)
            return;
    }
    if (vk == kVkEnter && !key.IsAlt() && !m_locked && !IsConnected() && m_inputBlock <= 0) {
        if (!m_config->IsDefaultSession() || m_wasConnected) {
            if (view)
                view->SetKeyHandled(true);
            VReportMessageParams report;
            if (!Reconnect(report, true))
                ReportError(report);
            return;
        }
    }
    if (key.IsModifierKey())
        return;
    if (VUnknownPointer<TermStream> stream = GetStream()) {
        bool modified = key.IsCtrl() || key.IsAlt() || key.IsMeta() || key.IsShift();
        if (stream->HandleKey(int(vk), modified, 1)) {
            if (view)
                view->SetKeyHandled(true);
            return;
        }
    }
    TerminalConfig& terminal = Terminal();
    bool meta = IsMetaKeyActive() && key.IsAlt() && !(key.IsCtrl() && terminal.m_preserveAltGr);
    if (view && GetGlobalConfig()->GetFlag("Hide Mouse Pointer On Keypress"))
        view->HideMousePointer();
    if (view)
        view->SetKeyHandled(true);
    if (key.IsCtrl() || key.IsMeta() || (m_emulator && m_emulator->TakesTypedKeys())) {
        // Neither mapping applies.
    } else if (vk == kVkBackspace && terminal.m_mapBackspace && (!key.IsAlt() || meta)) {
        if (!key.IsAlt())
            SendKeyBytes("\x7F");
        else
            SendKeyBytes(terminal.m_emacsMode8Bit ? "\xFF" : "\x1B\x7F");
        return;
    } else if (vk == kVkDelete && key.IsExtendedKey() && terminal.m_mapDelete && (!key.IsAlt() || meta)) {
        if (!key.IsAlt())
            SendKeyBytes("\x08");
        else
            SendKeyBytes(terminal.m_emacsMode8Bit ? "\x88" : "\x1B\x08");
        return;
    }
    if (vk == kVkPrintScreen)
        return;
    bool mapped;
    if (key.IsAlt() && key.IsDigit())
        mapped = ApplyKeyMap(key, meta);
    else
        mapped = ApplyKeyMap(key, false) || (meta && ApplyKeyMap(key, true));
    if (!mapped && vk == kVkContextMenu && view)
        view->ShowContextMenu();
}

bool TermSession::ApplyKeyMap(IKeyInfo& key, bool metaLookup)
{
    ITermView* view = GetView();
    if (view)
        view->SetKeyHandled(true);
    uint32_t lookup = key.GetVirtualKey();
    if (key.IsExtendedKey())
        lookup |= kKeyExtended;
    if (key.IsCtrl())
        lookup |= kKeyCtrl;
    if (key.IsShift())
        lookup |= kKeyShift;
    if (key.IsAlt() && !metaLookup)
        lookup |= kKeyAlt;
    if (key.IsMeta())
        lookup |= kKeyMeta;
    int32_t function = GetKeyFunction(lookup);
    VString argument = GetKeyArgument(lookup);
    VString argument2 = GetKeyArgument2(lookup);
    if (function == kFunctionNone) {
        if (metaLookup && key.IsCtrl() && key.IsLetter()) {
            function = kFunctionSend;
            argument.FormatMessage("\\%1!03o!", int(key.GetVirtualKey()) - 64);
        } else {
            if (view)
                view->SetKeyHandled(false);
            return false;
        }
    }
    if (function == kFunctionDisabled)
        return true;
    if (key.GetVirtualKey() == kVkNumLock && view)
        view->SetMappedNumLock(kMappedNumLock);
    if (ITabManager* tabs = GetTabManager())
        tabs->ExecuteKeyFunction(this, function, argument, argument2, metaLookup);
    else if (function == kFunctionSend)
        SendKeyString(argument, metaLookup);
    else
        ExecuteFunction(function);
    return true;
}

void TermSession::OnKeyUp(IKeyInfo& key)
{
    ITermView* view = GetView();
    uint32_t vk = key.GetVirtualKey();
    if (vk == kVkPrintScreen && GetKeyFunction(vk) == kFunctionNone &&
        GetGlobalConfig()->GetFlag("Enable Print Screen Key") && !key.IsAlt() && !key.IsCtrl() && !key.IsShift())
        Printing().PrintScreen(false);
    if (vk == kVkNumLock && view)
        view->SetMappedNumLock(0);
}

void TermSession::OnCharacter(IKeyInfo& key)
{
    ITermView* view = GetView();
    uint16_t ch = key.GetCharacter();
    if (m_inputBlock > 0) {
        if (ch != 0x03)
            return;
        if (m_countdown > 0) {
            CancelReconnect(false);
        } else if (m_sftpTab) {
            SendBytes(reinterpret_cast<const uint8_t*>("\x03"), 1);
        } else {
            if (m_transfer && !m_transfer->IsFinished())
                m_transfer->Abort();
            EndPaste();
        }
        return;
    }
    if (view && view->IsKeyHandled()) {
        view->SetKeyHandled(false);
        return;
    }
    if (m_localFlowControl && (ch == 0x13 || ch == 0x11)) {
        SetFlowStopped(ch == 0x13);
        if (ch == 0x11)
            OnDataReady();
        return;
    }
    if (ch == 0x03 && m_config->GetTerminalProtocolName().CompareNoCase("RLogin") != 0)
        ResumeReceive();
    if (m_emulator && m_emulator->TakesTypedKeys()) {
        BeforeKeySend();
        wchar_t typed = wchar_t(ch);
        SendText(&typed, 1);
        // No host echoes a 3270 key: the waiting command sees it typed.
        if (m_scriptCommand)
            m_scriptCommand->OnCharacter(char32_t(ch));
        if (m_scriptCommand)
            m_scriptCommand->PassEnded();
        return;
    }
    TerminalConfig& terminal = Terminal();
    bool meta = key.IsAlt() && IsMetaKeyActive() && !key.IsCtrl();
    if (ch < 0x80 && meta) {
        if (terminal.m_emacsMode8Bit) {
            SendKeyBytes(std::string(1, char(ch | 0x80)));
        } else {
            SendKeyBytes(std::string("\x1B") + char(ch));
        }
    } else if (ch == 0x0D && m_emulator && m_emulator->IsNewlineMode()) {
        SendKeyBytes("\r\n");
    } else {
        BeforeKeySend();
        wchar_t wide = wchar_t(ch);
        SendTypedText(&wide, 1);
    }
    if (terminal.m_keyboardCharSendDelay > 0)
        usleep(useconds_t(terminal.m_keyboardCharSendDelay) * 1000u);
}

void TermSession::BeforeKeySend()
{
    if (Terminal().m_scrollOnKeypress) {
        if (ITermView* view = GetView())
            view->ScrollToBottom();
    }
    if (m_scriptCommand)
        m_scriptCommand->KeyPressed();
}

bool TermSession::SendKeyBytes(const std::string& bytes)
{
    BeforeKeySend();
    SendTypedBytes(bytes);
    return true;
}

void TermSession::SendTypedBytes(const std::string& bytes)
{
    if (m_locked || !GetStream() || bytes.empty())
        return;
    if (m_recorder)
        RecordSent(std::u32string(reinterpret_cast<const uint8_t*>(bytes.data()),
                                  reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()));
    SendTyped(bytes);
}

void TermSession::SendTypedText(const wchar_t* text, int length)
{
    if (m_locked || !GetStream() || length <= 0)
        return;
    if (m_emulator && m_emulator->TakesTypedKeys()) {
        SendText(text, length);
        return;
    }
    if (m_recorder)
        RecordSent(std::u32string(text, text + length));
    SendTyped(EncodeSent(text, length));
}

void TermSession::SendTyped(const std::string& bytes)
{
    // Pastes and scripts are paced by the send buffer's refusal; keys must not be lost to it.
    if (m_sendBuffer.empty() && m_typed.empty()) {
        m_sendBuffer = bytes;
        FlushSendBuffer(false);
    } else if (m_typed.size() + bytes.size() <= kTypedLimit) {
        m_typed += bytes;
    }
}

// --- text and bytes through the send buffer ---

int TermSession::SendText(const wchar_t* text, int length) { return SendTextInternal(text, length, false, false); }

int TermSession::SendTextForce(const wchar_t* text, int length) { return SendTextInternal(text, length, true, false); }

int TermSession::SendTextInternal(const wchar_t* text, int length, bool force, bool queue)
{
    if ((m_locked && !force) || !GetStream() || length <= 0)
        return length;
    if (m_emulator && m_emulator->TakesTypedKeys()) {
        // Text is typed into the emulator's fields; it sends what the keys do.
        std::u32string typed(text, text + length);
        m_emulator->SendTypedText(typed.data(), length);
        return length;
    }
    if (!m_sendBuffer.empty())
        return 0;
    if (m_recorder)
        RecordSent(std::u32string(text, text + length));
    m_sendBuffer += EncodeSent(text, length);
    FlushSendBuffer(queue);
    return length;
}

std::string TermSession::EncodeSent(const wchar_t* text, int length)
{
    std::string bytes;
    if (m_transformer) {
        m_transformer->ClearOutput();
        m_transformer->Encode(text, length);
        m_transformer->GetEncoded(&bytes);
        m_transformer->ClearOutput();
    } else {
        for (int i = 0; i < length; ++i)
            bytes += char(text[i]);
    }
    return bytes;
}

void TermSession::RecordSent(const std::u32string& text)
{
    VUnknownPointer<TermStream> stream = GetStream();
    m_recorder->OnKeysSent(text, stream && stream->IsPromptingWithEchoOff());
}

int TermSession::SendBytes(const uint8_t* bytes, int length) { return SendBytesInternal(bytes, length, false); }

int TermSession::SendBytesInternal(const uint8_t* bytes, int length, bool queue)
{
    if (m_locked || !GetStream() || length <= 0)
        return length;
    if (!m_sendBuffer.empty())
        return 0;
    if (m_recorder)
        RecordSent(std::u32string(bytes, bytes + length));
    m_sendBuffer.append(reinterpret_cast<const char*>(bytes), size_t(length));
    FlushSendBuffer(queue);
    return length;
}

int TermSession::WriteRaw(const uint8_t* bytes, int length)
{
    VUnknownPointer<TermStream> stream = GetStream();
    if (!stream)
        return length;
    if (length == 0)
        return 0;
    ResetIdle();
    return stream->Write(bytes, length);
}

void TermSession::SendTransferTail(const std::string& bytes)
{
    m_transferTail += bytes;
    while (!m_transferTail.empty()) {
        int n = WriteRaw(reinterpret_cast<const uint8_t*>(m_transferTail.data()), int(m_transferTail.size()));
        if (n <= 0)
            return;
        m_transferTail.erase(0, size_t(n));
    }
}

void TermSession::FlushSendBuffer(bool queue)
{
    if (!m_transferTail.empty())
        return;   // sent once the transfer's last bytes are out
    VUnknownPointer<ITermSession> hold = AddRefPointer<ITermSession>(this);
    VUnknownPointer<TermStream> stream;
    {
        ScopedLock guard(&m_lock);
        m_idleSeconds = m_keepaliveSeconds = 0;
        stream = m_stream;
    }
    if (!stream)
        return;
    // Keys typed behind the buffer go once it is out.
    while (!m_sendBuffer.empty() || !m_typed.empty()) {
        if (m_sendBuffer.empty())
            m_sendBuffer.swap(m_typed);
        const uint8_t* data = reinterpret_cast<const uint8_t*>(m_sendBuffer.data());
        int length = int(m_sendBuffer.size());
        int taken;
        if (queue) {
            stream->QueueWrite(data, length);
            taken = length;
        } else {
            taken = std::max(0, stream->Send(data, length));
        }
        // Never echo what answers a prompt that hides its input.
        if (Terminal().m_localEcho && taken > 0 && !stream->IsPromptingWithEchoOff())
            EchoLocally(data, taken);
        m_sendBuffer.erase(0, size_t(taken));
        if (!m_sendBuffer.empty())
            return;
    }
}

void TermSession::EchoLocally(const uint8_t* bytes, int length)
{
    VUnknownPointer<TermStream> stream = GetStream();
    if (!stream)
        return;
    stream->ReceiveBuffer().Append(bytes, length);
    OnDataReady();
}

bool TermSession::OnDataWritten()
{
    if (!m_transferTail.empty()) {
        SendTransferTail(std::string());
        if (!m_transferTail.empty())
            return true;
    }
    if (m_paste && !m_paste->IsPaced())
        PasteStep();
    if (m_transfer) {
        m_transfer->OnCanSend();
        // A finished transfer holds nothing back: keys typed after it wait here.
        if (!m_transfer->IsFinished())
            return true;
    }
    if (m_scriptCommand && !m_scriptCommand->IsFinished()) {
        // What is left of the last piece goes first: a send waits for it.
        if (!m_sendBuffer.empty() || !m_typed.empty())
            FlushSendBuffer(false);
        if (!m_scriptCommand->IsPaced())
            m_scriptCommand->Step();
        return true;
    }
    if (m_sendBuffer.empty() && m_typed.empty())
        return false;
    FlushSendBuffer(false);
    return true;
}

void TermSession::SendBytes(const std::string& bytes)
{
    // The emulator's replies to the host are no typed input: a stream that
    // edits lines locally must neither hold nor echo them.
    WriteRaw(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
}

void TermSession::SendText(const std::u32string& text)
{
    std::wstring wide = Wide(text);
    SendText(wide.c_str(), int(wide.size()));
}

// --- escaped strings ---

void TermSession::SendEscapedString(const VString& text, bool force)
{
    m_pendingSend += Points(text);
    m_pendingForce = m_pendingForce || force;
    ContinueEscapedSend();
}

void TermSession::SendCollected(std::u32string& collected, bool force)
{
    if (collected.empty())
        return;
    std::wstring wide = Wide(collected);
    SendTextInternal(wide.c_str(), int(wide.size()), force, true);
    collected.clear();
}

void TermSession::ContinueEscapedSend()
{
    if (m_paste || m_pendingSend.empty() || HasTimer(kTimerSendDelay))
        return;
    VUnknownPointer<ITermSession> hold = AddRefPointer<ITermSession>(this);
    TerminalConfig& terminal = Terminal();
    bool force = m_pendingForce;
    bool lineMode = terminal.m_lineSendDelay > 0 || terminal.m_waitForPrompt;
    std::u32string collected;
    collected.reserve(8192);
    VUnknownPointer<TermStream> stream = GetStream();
    auto flush = [&] {
        if (stream)
            stream->FlushWrites();
    };
    auto collect = [&](char32_t ch) { collected += ch; };
    size_t i = 0;
    // Ends a step: what was collected goes out, the walk's part is done.
    auto endStep = [&](int delay) {
        SendCollected(collected, force);
        m_pendingSend.erase(0, i);
        if (delay > 0)
            SetTimer(kTimerSendDelay, unsigned(delay));
        flush();
    };
    auto lineEnd = [&](char32_t ch) {
        collect(ch);
        int delay = terminal.m_lineSendDelay;
        if (terminal.m_waitForPrompt && !m_logonScript) {
            m_logonScript.reset(new PromptWaiter(terminal.m_waitForPromptText.GetValue()));
            m_promptWaiting = true;
            delay = terminal.m_waitForPromptTimeout;
        }
        endStep(delay);
    };
    while (i < m_pendingSend.size()) {
        char32_t ch = m_pendingSend[i];
        if (ch != '\\') {
            collect(ch);
            ++i;
            if (terminal.m_charSendDelay > 0) {
                endStep(terminal.m_charSendDelay);
                return;
            }
            continue;
        }
        SendCollected(collected, force);
        if (i + 1 >= m_pendingSend.size()) {
            ++i;   // a final lone backslash ends the walk
            break;
        }
        char32_t e = m_pendingSend[i + 1];
        i += 2;
        if (e >= '0' && e <= '7') {
            int value = int(e - '0');
            for (int digits = 1; digits < 3 && i < m_pendingSend.size() && m_pendingSend[i] >= '0' &&
                                 m_pendingSend[i] <= '7';
                 ++digits, ++i)
                value = value * 8 + int(m_pendingSend[i] - '0');
            if (value >= 0x80) {
                uint8_t byte = uint8_t(value);
                SendBytesInternal(&byte, 1, true);
            } else {
                collected += char32_t(value);
            }
            continue;
        }
        switch (e) {
        case 'a':
            collected += Points(GetFirstInterfaceAddress(10));
            break;
        case 'b':
            collected += U'\b';
            break;
        case 'c':
            collected += Points(GetHostName());
            break;
        case 'e':
            collected += kEsc;
            break;
        case 'i':
            collected += Points(GetFirstInterfaceAddress(2));
            break;
        case 'l':
            collected += Points(GetCurrentUserName());
            break;
        case 'm': {
            std::vector<NetworkInterface> interfaces;
            if (EnumerateLocalInterfaces(0, interfaces)) {
                for (const NetworkInterface& each : interfaces)
                    if (!each.hardwareAddress.empty()) {
                        collected += Points(FormatHardwareAddress(each.hardwareAddress));
                        break;
                    }
            }
            break;
        }
        case 'n':
            if (lineMode) {
                lineEnd('\n');
                return;
            }
            collected += U'\n';
            break;
        case 'r': {
            bool beforeLf = i + 1 < m_pendingSend.size() && m_pendingSend[i] == '\\' && m_pendingSend[i + 1] == 'n';
            if (lineMode && !beforeLf) {
                lineEnd('\r');
                return;
            }
            collected += U'\r';
            break;
        }
        case 'p':
            endStep(1000);
            return;
        case 't':
            collected += U'\t';
            break;
        case 'u': {
            VUnknownPointer<IConnectConfig> config;
            if (GetProtocolConfig(config.Receive()))
                collected += Points(config->GetUserName());
            break;
        }
        case 'v': {
            endStep(0);
            PasteClipboard(false);
            if (m_paste)
                return;   // the rest waits for the paste's end
            i = 0;
            continue;
        }
        default:
            collected += e;
            break;
        }
    }
    endStep(0);
    if (m_pendingSend.empty())
        m_pendingForce = false;
}

void TermSession::SendKeyString(const VString& text, bool meta)
{
    if (text.IsEmpty())
        return;
    if (meta) {
        VString decoded = UnescapeBackslashes(text);
        if (decoded.GetLength() == 1 && uint8_t(decoded.GetString()[0]) < 0x80) {
            char byte = decoded.GetString()[0];
            if (Terminal().m_emacsMode8Bit)
                SendKeyBytes(std::string(1, char(byte | 0x80)));
            else
                SendKeyBytes(std::string("\x1B") + byte);
            return;
        }
    }
    BeforeKeySend();
    SendEscapedString(text, false);
}

// --- function codes ---

int TermSession::ExecuteFunction(int code)
{
    if (m_locked)
        return 0;
    if (code == kKeyHoldScreen) {
        SetOutputHeld(!m_outputHeld);
        return 0;
    }
    if (code == kKeyPrintScreen) {
        Printing().PrintScreen(false);
        return 0;
    }
    if (code == kKeyAutoPrint) {
        Printing().ToggleAutoPrint(false);
        return 0;
    }
    VUnknownPointer<TermStream> stream = GetStream();
    if (stream) {
        switch (code) {
        case kFunctionTnAbortOutput:
            stream->SendAbortOutput();
            return 0;
        case kFunctionTnAreYouThere:
            stream->SendAreYouThere();
            return 0;
        case kFunctionTnBreak:
        case kFunctionSshBreak:
            stream->SendBreak();
            return 0;
        case kFunctionTnInterruptProcess:
            stream->SendInterruptProcess();
            return 0;
        case kFunctionTnSynch:
            stream->SendSynch();
            return 0;
        case kFunctionSshFlushAgent:
            return 0;   // no SSH stream in this program yet
        case kFunctionToggleMonitorServer: {
            VReportMessageParams report;
            if (!ToggleMonitorServer(report) && report.GetCode() != 0)
                ReportError(report);
            return 0;
        }
        case kFunctionSshNewSession:
            if (ITabManager* tabs = GetTabManager())
                tabs->OpenClone(this, false);
            return 0;
        case kFunctionSshCloseSession:
            Disconnect();
            return 0;
        default:
            break;
        }
    }
    if (m_emulator && m_emulator->HandleSpecialKey(code)) {
        BeforeKeySend();
        // A 3270 key changes the screen itself (the cursor, a field).
        if (m_scriptCommand && m_emulator->TakesTypedKeys())
            m_scriptCommand->PassEnded();
        return 0;
    }
    if (ITermDoc* doc = GetDocument())
        if (doc->ExecuteFunction(code))
            return 0;
    if (!m_emulator)
        return 0;
    std::string bytes = m_emulator->MapKey(code);
    if (bytes.empty())
        return 0;
    if (m_emulator->IsNewlineMode() && bytes == "\r")
        bytes += "\n";
    SendTypedBytes(bytes);
    return int(bytes.size());
}

// --- the cursor walk ---

void TermSession::MoveCursorTo(int row, int column)
{
    if (m_emulator && m_emulator->TakesTypedKeys()) {
        m_emulator->SetCursorPosition(row, column);
        return;
    }
    m_walk = CursorWalk();
    m_walk.moving = true;
    m_walk.row = row;
    m_walk.column = column;
    StepCursorWalk();
}

void TermSession::StepCursorWalk()
{
    if (!m_walk.moving || !m_emulator)
        return;
    int row = GetCursorRow();
    int column = GetCursorColumn();
    if (m_walk.direction < 0) {
        m_walk.direction = column == m_walk.column ? 0 : (m_walk.column < column ? 1 : 2);
        m_walk.targetAbove = m_walk.row < row;
    }
    auto send = [&](int code) {
        std::string bytes = m_emulator->MapKey(code);
        if (bytes.empty()) {
            m_walk.moving = false;
            return;
        }
        SendBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
    };
    bool first = m_walk.lastRow < 0;
    bool moved = row != m_walk.lastRow || column != m_walk.lastColumn;
    bool rowChanged = first || row != m_walk.lastRow;
    m_walk.lastRow = row;
    m_walk.lastColumn = column;
    if (!first && !moved) {
        m_walk.moving = false;
        return;
    }
    if (rowChanged && row != m_walk.row && !m_walk.overshot) {
        bool up = m_walk.row < row;
        if (up != m_walk.targetAbove)
            m_walk.overshot = true;
        else {
            send(up ? kKeyCursorUp : kKeyCursorDown);
            return;
        }
    }
    if (column == m_walk.column) {
        m_walk.moving = false;
    } else if (m_walk.column < column) {
        if (m_walk.direction != 1)
            m_walk.moving = false;
        else
            send(kKeyCursorLeft);
    } else {
        if (m_walk.direction != 2)
            m_walk.moving = false;
        else
            send(kKeyCursorRight);
    }
}

// --- pastes ---

void TermSession::Paste(const std::u32string& text)
{
    if (!IsConnected() || m_locked)
        return;
    PasteFactory factory = GetPasteFactory();
    if (!factory)
        return;
    if (Terminal().m_scrollOnKeypress) {
        if (ITermView* view = GetView())
            view->ScrollToBottom();
    }
    bool newline = m_emulator && m_emulator->IsNewlineMode();
    StartPaste(factory(this, text, !newline));
}

void TermSession::PasteClipboard(bool fromMouse)
{
    ITermView* view = GetView();
    if (!view || !IsConnected() || m_locked)
        return;
    if (fromMouse && GetGlobalConfig()->GetFlag("Paste On Middle Button"))
        return;
    VString format = GetGlobalConfig()->GetText("Clipboard Data Format");
    std::u32string text;
    if (!view->GetClipboardText(format, &text)) {
        VReportMessageParams report(kMsgNoClipboardFormat);
        report.AddArgument(format.GetString());
        ReportError(report);
        return;
    }
    if (CanUseClipboard())
        Paste(text);
}

void TermSession::StartPaste(IPasteOperation* operation)
{
    std::unique_ptr<IPasteOperation> owned(operation);
    if (!owned)
        return;
    if (!IsConnected())
        return;
    if (m_paste) {
        if (!m_paste->IsFinished())
            return;   // one paste at a time
        EndPaste();
    }
    m_paste = std::move(owned);
    ITermView* view = GetView();
    if (m_paste->IsFileSend() && view)
        view->ShowTransferProgress(true);
    if (m_paste->Step())
        EndPaste();
}

void TermSession::EndPaste()
{
    if (!m_paste)
        return;
    bool fileSend = m_paste->IsFileSend();
    m_paste.reset();
    ITermView* view = GetView();
    if (fileSend && view)
        view->ShowTransferProgress(false);
}

void TermSession::PasteStep()
{
    if (!m_paste)
        return;
    if (m_paste->Step()) {
        EndPaste();
        if (!m_pendingSend.empty())
            PostNotification(kNotifyContinueSend, 0, 0);
    }
}

// --- anti-idle and keepalive, once a second from the view's idle timer ---

void TermSession::SendAntiIdle()
{
    TerminalConfig& terminal = Terminal();
    if (!IsConnected() || !terminal.m_idleCheck)
        return;
    int seconds;
    {
        ScopedLock guard(&m_lock);
        seconds = ++m_idleSeconds;
    }
    VUnknownPointer<TermStream> stream = GetStream();
    if (seconds > terminal.m_idleTimeout && !terminal.m_idleString.GetValue().IsEmpty() && stream &&
        stream->IsWriteQueueEmpty()) {
        SendEscapedString(terminal.m_idleString.GetValue(), true);
        ResetIdle();
    }
}

void TermSession::SendKeepalive()
{
    TerminalConfig& terminal = Terminal();
    if (!IsConnected() || !terminal.m_idleNoopCheck)
        return;
    int seconds;
    {
        ScopedLock guard(&m_lock);
        seconds = ++m_keepaliveSeconds;
    }
    if (seconds > terminal.m_idleNoopTimeout) {
        if (VUnknownPointer<TermStream> stream = GetStream())
            stream->SendKeepAlive();
        ScopedLock guard(&m_lock);
        m_keepaliveSeconds = 0;
    }
}

bool TermSession::CloneSession(bool sftpTab, TermStream** stream)
{
    // The tab manager opens the tab and its stream itself.
    *stream = nullptr;
    ITabManager* tabs = GetTabManager();
    TermSession* opened = nullptr;
    if (!tabs || !tabs->OpenClone(this, sftpTab, &opened))
        return false;
    if (opened)
        *stream = opened->GetStream().Detach();
    return true;
}

}  // namespace Halyard
