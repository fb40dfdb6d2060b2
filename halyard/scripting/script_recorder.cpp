/*
 * Turns a live terminal session into a replayable script by pairing the host text seen before each
 * send with the keys that answered it. Host output collects in a buffer until typing starts, and a
 * carriage return in the keys closes the pair and stores it as wait, secret and send items.
 * Building the script closes any pair still open, then renders the items in order between a header
 * and a footer. Saving rebuilds the script on each attempt.
 */
#include "halyard/scripting/script_recorder.h"

#include <cwctype>

#include "foundation/files/text_file.h"
#include "halyard/scripting/script_text.h"

namespace Halyard {

namespace {

const uint32_t kMsgRecordedHeader = 0x61000078;
const uint32_t kMsgRecordedFooter = 0x61000079;
const uint32_t kMsgRecordedWait = 0x6100007A;
const uint32_t kMsgRecordedSend = 0x6100007B;
const uint32_t kMsgRecordedSecret = 0x6100007C;
const uint32_t kMsgUnableToSave = 0xE1000061;
const size_t kItemLength = 1024;

std::u32string Formatted(uint32_t code, const std::u32string* insert = nullptr)
{
    VReportMessageParams message(code);
    if (insert)
        message.AddTextArgument(U32ToUtf8(*insert).c_str());
    return Utf8ToU32(message.GetText());
}

// Characters outside this range, and the double quote that would end a literal early, are written
// by Expression as chr() calls.
bool Plain(char32_t c) { return c >= 32 && c <= 122 && c != U'"'; }

}  // namespace

ScriptRecorder::ScriptRecorder(IEncodingTransformer* decoder)
{
    if (decoder)
        decoder_ = VUnknownPointer<IEncodingTransformer>(decoder->Clone());
}

void ScriptRecorder::OnHostOutput(const uint8_t* bytes, int length)
{
    // Output that arrives once typing has begun, such as echo, stays out of the next wait; Flush
    // turns tracking back on.
    if (!tracking_)
        return;
    for (int i = 0; i < length; ++i) {
        uint32_t c = bytes[i];
        if (decoder_) {
            decoder_->AddByte(bytes[i]);
            // A multibyte character yields nothing until its last byte arrives, so the loop moves
            // on without storing anything.
            if (!decoder_->Decode(&c))
                continue;
        }
        host_.push_back(char32_t(c));
    }
    size_t cr = host_.rfind(U'\r');
    // A trailing CR may be half of a CR LF split across two calls, so the decision waits for the
    // next character.
    if (cr != std::u32string::npos && cr + 1 == host_.size())
        return;
    size_t after = cr == std::u32string::npos ? 0 : cr + 1;
    // Only the unfinished last line is kept, since that is where a prompt sits: "ok\r\n$ " becomes
    // "$ ". A CR followed by something other than LF removes nothing.
    if (after < host_.size() && host_[after] == U'\n')
        host_.erase(0, after + 1);
}

void ScriptRecorder::OnKeysSent(const std::u32string& text, bool echoOff)
{
    tracking_ = false;
    size_t start = 0;
    while (start < text.size()) {
        // Secrecy is decided only at the start of a line and holds until Flush. When one call
        // carries several lines, host_ is already empty after the first, so later ones are secret
        // only through echoOff.
        if (send_.empty() && !secret_ && (echoOff || PromptAsksSecret()))
            secret_ = true;
        size_t cr = text.find(U'\r', start);
        size_t end = cr == std::u32string::npos ? text.size() : cr + 1;
        // A password is never kept, not even in memory.
        if (!secret_)
            send_.append(text, start, end - start);
        start = end;
        if (cr != std::u32string::npos)
            Flush();
    }
}

bool ScriptRecorder::PromptAsksSecret() const
{
    std::u32string line = host_;
    while (!line.empty() && (line.back() == U' ' || line.back() == U'\t'))
        line.pop_back();
    // The colon is required, so "Password: " matches but a message merely mentioning a password
    // does not.
    if (line.empty() || line.back() != U':')
        return false;
    std::string lower;
    for (char32_t c : line)
        lower.push_back(c < 0x80 ? char(std::towlower(wint_t(c))) : '?');
    return lower.find("password") != std::string::npos || lower.find("passphrase") != std::string::npos;
}

void ScriptRecorder::AddItems(Kind kind, const std::u32string& text)
{
    // Long text is split into consecutive items of the same kind: 2500 characters give 1024, 1024
    // and 452. Empty text adds no item.
    for (size_t at = 0; at < text.size(); at += kItemLength)
        items_.push_back(Item{kind, text.substr(at, kItemLength)});
}

void ScriptRecorder::Flush()
{
    // A secret line leaves send_ empty, so the flag must be checked too or its item would be lost.
    if (send_.empty() && !secret_)
        return;
    AddItems(kWait, host_);
    host_.clear();
    if (secret_)
        items_.push_back(Item{kSecret, std::u32string()});
    AddItems(kSend, send_);
    send_.clear();
    secret_ = false;
    tracking_ = true;
}

std::u32string ScriptRecorder::Expression(const std::u32string& text)
{
    std::u32string out;
    bool inRun = false;
    for (char32_t c : text) {
        if (Plain(c)) {
            if (!inRun) {
                // A separator is needed only after an earlier piece, so "ls" plus a carriage
                // return becomes "ls" + chr(13).
                if (!out.empty())
                    out += U" + ";
                out += U'"';
                inRun = true;
            }
            out += c;
            continue;
        }
        if (inRun) {
            out += U'"';
            inRun = false;
        }
        if (!out.empty())
            out += U" + ";
        out += U"chr(" + Utf8ToU32(std::to_string(uint32_t(c))) + U")";
    }
    if (inRun)
        out += U'"';
    return out;
}

std::u32string ScriptRecorder::ScriptText()
{
    // Typed text that has no carriage return yet becomes an item here. Items are not cleared, so a
    // repeated call returns the same script plus anything recorded since.
    Flush();
    std::u32string script = Formatted(kMsgRecordedHeader);
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        if (item.kind == kSecret) {
            // The prompt the replay waits for is the wait just before.
            std::u32string prompt = i > 0 && items_[i - 1].kind == kWait ? Expression(items_[i - 1].text) : U"\"\"";
            script += Formatted(kMsgRecordedSecret, &prompt);
            continue;
        }
        std::u32string expression = Expression(item.text);
        script += Formatted(item.kind == kWait ? kMsgRecordedWait : kMsgRecordedSend, &expression);
    }
    script += Formatted(kMsgRecordedFooter);
    return script;
}

bool ScriptRecorder::Save(const std::string& path)
{
    std::u32string script = ScriptText();
    std::wstring wide(script.begin(), script.end());
    VTextFile file;
    file.SetEncoding(kTextEncodingUtf8);
    if (!file.Open(path.c_str(), kAccessWrite, kCreateAlways))
        return false;
    bool written = file.Write(VUnicodeString(wide.c_str(), int(wide.size()), kStringNormal));
    file.Close();
    return written;
}

bool ScriptRecorder::SaveAs(const ChooseFile& choose, const AskRetry& retry)
{
    for (;;) {
        std::string path = choose();
        // An empty path means no file was chosen and ends the loop without a message.
        if (path.empty())
            return false;
        if (Save(path))
            return true;
        VReportMessageParams message(kMsgUnableToSave);
        message.AddArgument(path.c_str());
        if (!retry(message))
            return false;
    }
}

}  // namespace Halyard
