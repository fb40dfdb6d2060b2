// Converters between the bytes exchanged with the host and the characters of
// the screen. The emulator feeds received bytes one at a time; the session
// encodes typed and pasted text.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/base/unknown.h"
#include "foundation/text/text_codec.h"

namespace Halyard {

class IEncodingTransformer : public IUnknown {
public:
    virtual bool IsPassThrough() = 0;
    virtual void Reset() = 0;
    // False when the pending input is full.
    virtual bool AddByte(uint8_t byte) = 0;
    // True when the pending input forms one character.
    virtual bool Decode(uint32_t* codePoint) = 0;
    virtual void ClearInput() = 0;
    virtual bool Encode(const wchar_t* text, int length) = 0;
    virtual bool GetEncoded(std::string* bytes) = 0;
    virtual void ClearOutput() = 0;
    virtual IEncodingTransformer* Clone() = 0;
    virtual CommonUI::VTextCodec* GetCodec() = 0;   // not AddRef'd
    virtual bool HasCodec() = 0;
    // Printable ASCII decodes to itself, so the emulator may skip the transformer for it.
    virtual bool KeepsAscii() = 0;
    // Well-formed UTF-8 decodes as UTF-8, so the emulator may decode a complete sequence itself.
    virtual bool KeepsUtf8() = 0;
};

// A well-formed UTF-8 sequence of size bytes: 1 complete (code point out),
// 0 a valid prefix, -1 anything a codec has to judge.
int DecodeUtf8(const uint8_t* in, size_t size, uint32_t* out);

// Over a named text codec; no name is the locale's codec.
class TextTransformer : public VUnknown<IEncodingTransformer> {
public:
    TextTransformer();
    explicit TextTransformer(const std::string& name);

    bool IsPassThrough() override { return false; }
    void Reset() override {}
    bool AddByte(uint8_t byte) override;
    bool Decode(uint32_t* codePoint) override;
    void ClearInput() override { input_.clear(); }
    bool Encode(const wchar_t* text, int length) override;
    bool GetEncoded(std::string* bytes) override;
    void ClearOutput() override { output_.clear(); }
    IEncodingTransformer* Clone() override;
    CommonUI::VTextCodec* GetCodec() override { return codec_; }
    bool HasCodec() override { return codec_ != nullptr; }
    bool KeepsAscii() override { return ascii_; }
    bool KeepsUtf8() override { return utf8_; }

private:
    VUnknownPointer<CommonUI::VTextCodec> codec_;
    std::string input_;
    std::string output_;
    std::string name_;
    bool named_;
    size_t longest_;
    bool ascii_;
    bool utf8_;
};

// One byte per character through the locale's multibyte conversion.
class NoopTransformer : public VUnknown<IEncodingTransformer> {
public:
    NoopTransformer();

    bool IsPassThrough() override { return false; }
    void Reset() override {}
    bool AddByte(uint8_t byte) override;
    bool Decode(uint32_t* codePoint) override;
    void ClearInput() override { pending_ = false; }
    bool Encode(const wchar_t* text, int length) override;
    bool GetEncoded(std::string* bytes) override;
    void ClearOutput() override { output_.clear(); }
    IEncodingTransformer* Clone() override;
    CommonUI::VTextCodec* GetCodec() override { return codec_; }
    bool HasCodec() override { return true; }
    bool KeepsAscii() override { return false; }
    bool KeepsUtf8() override { return false; }

private:
    VUnknownPointer<CommonUI::VTextCodec> codec_;
    bool pending_ = false;
    uint8_t byte_ = 0;
    std::string output_;
};

// The session's choice from "Output Transformer Name": "None", "Default"
// or a codec's name. An unknown name gives the locale's codec and sets
// *warning to the message code naming the transformer (0 otherwise).
IEncodingTransformer* CreateTransformer(const std::string& name, uint32_t* warning);

const uint32_t kUnknownTransformerWarning = 0xa1000059;

}  // namespace Halyard
