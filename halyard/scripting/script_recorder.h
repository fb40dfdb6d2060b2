// Turns a typed session into a Python script that replays it: for every
// line the user sends, a wait for the host's last line (the prompt) and a
// send of the same characters. Fed by the session on the user-interface
// thread; writes the file when recording stops.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/reports/report_message.h"
#include "halyard/emulation/encoding_transformer.h"
#include "halyard/session/term_session_hooks.h"

namespace Halyard {

class ScriptRecorder : public ISessionRecorder {
public:
    // `decoder` (may be null: bytes are taken as Latin-1) turns host output into text.
    explicit ScriptRecorder(IEncodingTransformer* decoder = nullptr);

    void OnHostOutput(const uint8_t* bytes, int length) override;
    void OnKeysSent(const std::u32string& text, bool echoOff) override;
    bool HasContent() const { return !items_.empty() || !send_.empty() || secret_; }

    // The script text as it would be saved.
    std::u32string ScriptText();
    // Writes the script in UTF-8 with a byte-order mark, replacing the file.
    bool Save(const std::string& path);
    // Asks for a file (empty when cancelled) and saves; on a failure asks
    // whether to choose another file. True when saved.
    using ChooseFile = std::function<std::string()>;
    using AskRetry = std::function<bool(VReportMessageParams&)>;
    bool SaveAs(const ChooseFile& choose, const AskRetry& retry);

    // The literal of a text in the script: quoted runs and chr() calls.
    static std::u32string Expression(const std::u32string& text);

private:
    enum Kind : uint8_t { kWait = 0, kSend = 1, kSecret = 2 };
    struct Item {
        Kind kind;
        std::u32string text;
    };
    void Flush();
    void AddItems(Kind kind, const std::u32string& text);
    // The last host line asks for a password.
    bool PromptAsksSecret() const;

    std::u32string send_, host_;
    bool tracking_ = true;
    // The line being typed is a password: it is not kept.
    bool secret_ = false;
    std::vector<Item> items_;
    VUnknownPointer<IEncodingTransformer> decoder_;
};

// The session's recording stops: asks for the file with the save dialog.
bool SaveRecordingWithDialog(ScriptRecorder& recorder);

}  // namespace Halyard
