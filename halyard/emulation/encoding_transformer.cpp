#include "halyard/emulation/encoding_transformer.h"

#include <langinfo.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

namespace Halyard {

namespace {

size_t LongestCharacter(CommonUI::VTextCodec* codec) {
    return codec && codec->GetKind() == kTextCodecSingleByte ? 1 : 4;
}

// Whether printable ASCII decodes to itself, so a lone such byte needs no codec call.
bool CodecKeepsAscii(CommonUI::VTextCodec* codec) {
    if (!codec)
        return false;
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c)
        ascii += c;
    VUnicodeString text;
    if (!codec->ToUnicode(text, ascii.data(), (int)ascii.size()) || text.GetLength() != (int)ascii.size())
        return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text.GetString()[i] != (wchar_t)ascii[i])
            return false;
    return true;
}

bool IsUtf8Name(std::string name) {
    for (char& c : name)
        c = (char)tolower((unsigned char)c);
    return name == "utf-8" || name == "utf8";
}

bool LocaleIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && IsUtf8Name(codeset);
}

}  // namespace

int DecodeUtf8(const uint8_t* in, size_t size, uint32_t* out) {
    uint8_t b0 = in[0];
    int length;
    uint32_t cp;
    uint8_t low = 0x80, high = 0xBF;
    if (b0 < 0x80) {
        length = 1, cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    if ((int)size > length)
        return -1;
    for (size_t i = 1; i < size; ++i) {
        uint8_t b = in[i];
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
            return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    if ((int)size < length)
        return 0;
    *out = cp;
    return 1;
}

// --- TextTransformer ---

TextTransformer::TextTransformer()
    : codec_(CreateTextCodec("")),
      named_(false),
      longest_(LongestCharacter(codec_)),
      ascii_(CodecKeepsAscii(codec_)),
      utf8_(codec_ && LocaleIsUtf8()) {}

TextTransformer::TextTransformer(const std::string& name)
    : codec_(CreateTextCodec(name.c_str())),
      name_(name),
      named_(true),
      longest_(LongestCharacter(codec_)),
      ascii_(CodecKeepsAscii(codec_)),
      utf8_(codec_ && IsUtf8Name(name)) {}

bool TextTransformer::AddByte(uint8_t byte) {
    if (input_.size() >= longest_)
        return false;
    input_.push_back((char)byte);
    return true;
}

// Characters above U+FFFF are kept whole: cells hold 32-bit code points.
bool TextTransformer::Decode(uint32_t* codePoint) {
    if (!codec_ || input_.empty())
        return false;
    if (ascii_ && input_.size() == 1 && input_[0] >= 0x20 && input_[0] < 0x7F) {
        *codePoint = (uint8_t)input_[0];
        return true;
    }
    // Well-formed UTF-8 is decoded here; the codec judges anything else.
    if (utf8_) {
        int complete = DecodeUtf8((const uint8_t*)input_.data(), input_.size(), codePoint);
        if (complete >= 0)
            return complete == 1;
    }
    VUnicodeString text;
    if (!codec_->ToUnicode(text, input_.data(), (int)input_.size()))
        return false;
    if (text.GetLength() > 1) {
        // A broken sequence before this byte: drop it and start again with
        // the byte, so it cannot swallow the characters that follow.
        input_.erase(0, input_.size() - 1);
        text = VUnicodeString();
        if (!codec_->ToUnicode(text, input_.data(), 1))
            return false;
    }
    if (text.GetLength() != 1)
        return false;
    *codePoint = (uint32_t)text.GetString()[0];
    return true;
}

bool TextTransformer::Encode(const wchar_t* text, int length) {
    output_.clear();
    if (length <= 0)
        return true;
    if (!codec_)
        return false;
    VString bytes;
    codec_->FromUnicode(bytes, text, length);
    output_.assign(bytes.GetString(), bytes.GetLength());
    return !output_.empty();
}

bool TextTransformer::GetEncoded(std::string* bytes) {
    *bytes = output_;
    return true;
}

IEncodingTransformer* TextTransformer::Clone() {
    TextTransformer* copy = named_ ? new TextTransformer(name_) : new TextTransformer();
    copy->input_ = input_;
    copy->output_ = output_;
    return copy;
}

// --- NoopTransformer ---

NoopTransformer::NoopTransformer() : codec_(CreateTextCodec("")) {}

bool NoopTransformer::AddByte(uint8_t byte) {
    if (pending_)
        return false;
    pending_ = true;
    byte_ = byte;
    return true;
}

bool NoopTransformer::Decode(uint32_t* codePoint) {
    if (!pending_)
        return false;
    std::mbstate_t state{};
    wchar_t wide = 0;
    char byte = (char)byte_;
    size_t n = std::mbrtowc(&wide, &byte, 1, &state);
    if (n == (size_t)-1 || n == (size_t)-2)
        return false;
    *codePoint = (uint32_t)wide;
    return true;
}

bool NoopTransformer::Encode(const wchar_t* text, int length) {
    std::wstring wide(text, length > 0 ? length : 0);
    size_t need = std::wcstombs(nullptr, wide.c_str(), 0);
    if (need == (size_t)-1 || need == 0)
        return false;
    std::vector<char> buffer(need + 1);
    if (std::wcstombs(buffer.data(), wide.c_str(), need + 1) != need)
        return false;
    output_.append(buffer.data(), need);
    return true;
}

bool NoopTransformer::GetEncoded(std::string* bytes) {
    *bytes = output_;
    return true;
}

IEncodingTransformer* NoopTransformer::Clone() {
    NoopTransformer* copy = new NoopTransformer();
    copy->pending_ = pending_;
    copy->byte_ = byte_;
    copy->output_ = output_;
    return copy;
}

IEncodingTransformer* CreateTransformer(const std::string& name, uint32_t* warning) {
    *warning = 0;
    if (name == "None")
        return new NoopTransformer();
    if (name == "Default")
        return new TextTransformer();
    VUnknownPointer<TextTransformer> named(new TextTransformer(name));
    if (named->HasCodec())
        return named.Detach();
    *warning = kUnknownTransformerWarning;
    return new TextTransformer();
}

}  // namespace Halyard
