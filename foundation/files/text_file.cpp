#include "foundation/files/text_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "foundation/text/charset_conversion.h"
#include "foundation/base/platform_utils.h"
#include "foundation/text/utf8_strings.h"

namespace {

const unsigned char kMarkUtf8[] = {0xEF, 0xBB, 0xBF};
const unsigned char kMarkUtf16LE[] = {0xFF, 0xFE};
const unsigned char kMarkUtf16BE[] = {0xFE, 0xFF};

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Wide text may hold UTF-16 pairs (decoded from UTF-8) or whole code points
// (decoded from the locale). The locale side wants code points ...
VUnicodeString ToCodePoints(const wchar_t* text, int count)
{
    VUnicodeString out;
    out.Reserve(count);
    for (int i = 0; i < count; ++i) {
        uint32_t c = (uint32_t)text[i];
        if (IsHighSurrogate(c) && i + 1 < count && IsLowSurrogate((uint32_t)text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + ((uint32_t)text[i + 1] - 0xDC00);
            ++i;
        }
        out += (wchar_t)c;
    }
    return out;
}

// ... and UTF-8 and UTF-16 want units, characters above U+FFFF as pairs.
VUnicodeString ToUtf16Units(const VUnicodeString& text)
{
    VUnicodeString out;
    out.Reserve(text.GetLength());
    for (int i = 0; i < text.GetLength(); ++i) {
        uint32_t c = (uint32_t)text[i];
        if (c > 0xFFFF && c <= 0x10FFFF) {
            c -= 0x10000;
            out += (wchar_t)(0xD800 + (c >> 10));
            out += (wchar_t)(0xDC00 + (c & 0x3FF));
        } else {
            out += (wchar_t)c;
        }
    }
    return out;
}

VString WideToLocale(const wchar_t* text, int count)
{
    VUnicodeString points = ToCodePoints(text, count);
    return VString(points.GetString(), points.GetLength(), kStringNormal);
}

}  // namespace

VTextFile::VTextFile()
    : encoding_(kTextEncodingUnknown),
      lineEnding_(kLineEndingLF),
      locking_(false),
      bufferOffset_(0),
      bufferSize_(0),
      bufferPos_(0),
      crPending_(false),
      lineContent_(false),
      illegal_(false),
      decodedPos_(0)
{
}

VTextFile::~VTextFile()
{
}

void VTextFile::ResetBuffer()
{
    bufferOffset_ = 0;
    bufferSize_ = 0;
    bufferPos_ = 0;
    crPending_ = false;
    lineContent_ = false;
    illegal_ = false;
    decoded_.Empty();
    decodedPos_ = 0;
}

bool VTextFile::Open(const char* path, unsigned access, unsigned disposition)
{
    // Straight to the narrow open: a name that does not decode in the locale
    // would not survive a trip through wide text.
    if (!VFile::Open(path, access, disposition))
        return false;
    return AfterOpen(disposition);
}

bool VTextFile::OpenWide(const wchar_t* path, unsigned access, unsigned disposition)
{
    if (!VFile::OpenWide(path, access, disposition))
        return false;
    return AfterOpen(disposition);
}

bool VTextFile::AfterOpen(unsigned disposition)
{
    bool existed = disposition == kOpenAlways && GetErrno() == EEXIST;
    ResetBuffer();
    bool created = disposition == kCreateNew || disposition == kCreateAlways ||
                   disposition == kTruncateExisting || (disposition == kOpenAlways && !existed);
    if (created) {
        if (!WriteBom()) {
            int error = errno;
            Close();
            errno = error;
            return false;
        }
    } else {
        encoding_ = kTextEncodingUnknown;
        Fill();
    }
    SetErrno(existed ? EEXIST : 0);
    return true;
}

bool VTextFile::Truncate()
{
    if (!VFile::Truncate())
        return false;
    ResetBuffer();
    return WriteBom();
}

bool VTextFile::Seek(int64_t offset, int whence)
{
    if (!VFile::Seek(offset, whence))
        return false;
    ResetBuffer();
    bufferOffset_ = GetPosition();
    return true;
}

bool VTextFile::WriteBom()
{
    if (encoding_ == kTextEncodingUnknown)
        encoding_ = kTextEncodingLocale;
    switch (encoding_) {
    case kTextEncodingUtf8:
        return WriteBytes(kMarkUtf8, sizeof kMarkUtf8);
    case kTextEncodingUtf16LE:
        return WriteBytes(kMarkUtf16LE, sizeof kMarkUtf16LE);
    case kTextEncodingUtf16BE:
        return WriteBytes(kMarkUtf16BE, sizeof kMarkUtf16BE);
    default:
        return true;
    }
}

void VTextFile::DetectEncoding()
{
    struct Mark {
        const unsigned char* bytes;
        unsigned length;
        int encoding;
    };
    static const Mark marks[] = {
        {kMarkUtf8, sizeof kMarkUtf8, kTextEncodingUtf8},
        {kMarkUtf16LE, sizeof kMarkUtf16LE, kTextEncodingUtf16LE},
        {kMarkUtf16BE, sizeof kMarkUtf16BE, kTextEncodingUtf16BE},
    };
    for (const Mark& mark : marks) {
        if (bufferSize_ - bufferPos_ >= mark.length &&
            memcmp(buffer_ + bufferPos_, mark.bytes, mark.length) == 0) {
            encoding_ = mark.encoding;
            bufferPos_ += mark.length;
            return;
        }
    }
    encoding_ = kTextEncodingLocale;
}

int VTextFile::Fill()
{
    for (;;) {
        unsigned unread = bufferPos_ < bufferSize_ ? bufferSize_ - bufferPos_ : 0;
        if (unread >= 4 && encoding_ != kTextEncodingUnknown)
            return (int)unread;
        bufferOffset_ += bufferPos_;
        memmove(buffer_, buffer_ + bufferPos_, unread);
        bufferSize_ = unread;
        bufferPos_ = 0;

        unsigned room = kBufferSize - unread;
        int64_t at = bufferOffset_ + unread;
        if (locking_ && !LockRange(at, room, false))
            return -1;
        int got = 0;
        bool ok = ReadAt(buffer_ + unread, room, at, &got);
        if (locking_) {
            int error = errno;
            UnlockRange(at, room);
            errno = error;
        }
        if (!ok)
            return -1;
        bufferSize_ += (unsigned)got;
        if (encoding_ == kTextEncodingUnknown) {
            DetectEncoding();
            continue;
        }
        if (got > 0)
            return got;
        SetErrno(kErrorEndOfFile);
        return 0;
    }
}

void VTextFile::DecodeBuffer()
{
    const unsigned char* p = buffer_ + bufferPos_;
    unsigned avail = bufferPos_ < bufferSize_ ? bufferSize_ - bufferPos_ : 0;
    unsigned used = 0;
    // Room for the whole buffer at once: a byte gives at most one unit, and
    // growing by each appended character made reading a large file quadratic.
    decoded_.Grow(int(avail), 1);
    switch (encoding_) {
    case kTextEncodingUtf8:
        try {
            while (used < avail) {
                uint32_t c = 0;
                size_t n = DecodeUTF8Char(&c, p + used, avail - used);
                if (n == 0)
                    break;   // incomplete: waits for the next fill
                used += (unsigned)n;
                if (c >= 0x10000) {
                    c -= 0x10000;
                    decoded_ += (wchar_t)(0xD800 + (c >> 10));
                    decoded_ += (wchar_t)(0xDC00 + (c & 0x3FF));
                } else {
                    decoded_ += (wchar_t)c;
                }
            }
        } catch (const IllegalSequence&) {
            illegal_ = true;
            SetErrno(kErrorNoUnicodeMapping);
        }
        break;
    case kTextEncodingUtf16LE:
    case kTextEncodingUtf16BE:
        // An odd last byte stays for the next fill.
        for (; used + 2 <= avail; used += 2) {
            unsigned a = p[used], b = p[used + 1];
            decoded_ += (wchar_t)(encoding_ == kTextEncodingUtf16LE ? (b << 8 | a) : (a << 8 | b));
        }
        break;
    default: {
        mbstate_t state;
        memset(&state, 0, sizeof state);
        while (used < avail) {
            wchar_t wc = 0;
            size_t n = mbrtowc(&wc, reinterpret_cast<const char*>(p + used), avail - used, &state);
            if (n == (size_t)-2)
                break;   // incomplete: waits for the next fill
            if (n == (size_t)-1) {
                // A byte the locale cannot read; keep the line going.
                memset(&state, 0, sizeof state);
                wc = L'?';
                n = 1;
            } else if (n == 0) {
                n = 1;   // an embedded NUL
            }
            if ((uint32_t)wc > 0xFFFF && (uint32_t)wc <= 0x10FFFF) {
                // Wide text holds UTF-16 units, as from the other encodings.
                uint32_t c = (uint32_t)wc - 0x10000;
                decoded_ += (wchar_t)(0xD800 + (c >> 10));
                decoded_ += (wchar_t)(0xDC00 + (c & 0x3FF));
            } else {
                decoded_ += wc;
            }
            used += (unsigned)n;
        }
        break;
    }
    }
    bufferPos_ += used;
}

template <typename Out>
bool VTextFile::ReadLineT(Out& line)
{
    const bool narrow = std::is_same<Out, VString>::value;
    line.Empty();
    lineContent_ = false;
    if (GetDescriptor() < 0) {
        errno = EBADF;
        return false;
    }
    if (encoding_ == kTextEncodingUnknown && Fill() < 0)
        return false;
    bool appended = false;
    for (;;) {
        bool ended = false;
        if (narrow && encoding_ == kTextEncodingLocale && decodedPos_ >= (unsigned)decoded_.GetLength()) {
            // Locale bytes into a narrow line: copied as they are.
            unsigned start = bufferPos_;
            if (crPending_ && bufferPos_ < bufferSize_) {
                crPending_ = false;
                if (buffer_[bufferPos_] == '\n')
                    start = ++bufferPos_;
            }
            while (bufferPos_ < bufferSize_ && buffer_[bufferPos_] != '\r' && buffer_[bufferPos_] != '\n')
                ++bufferPos_;
            if (bufferPos_ > start) {
                line.Grow(bufferPos_ - start, 2);
                line.Append(reinterpret_cast<const char*>(buffer_ + start), (int)(bufferPos_ - start));
                appended = lineContent_ = true;
            }
            if (bufferPos_ < bufferSize_) {
                crPending_ = buffer_[bufferPos_] == '\r';
                ++bufferPos_;
                ended = true;
            }
        } else {
            if (decodedPos_ >= (unsigned)decoded_.GetLength()) {
                decoded_.Empty();
                decodedPos_ = 0;
                DecodeBuffer();
            }
            const wchar_t* text = decoded_.GetString();
            unsigned length = (unsigned)decoded_.GetLength();
            if (crPending_ && decodedPos_ < length) {
                crPending_ = false;
                if (text[decodedPos_] == L'\n')
                    ++decodedPos_;
            }
            unsigned start = decodedPos_;
            while (decodedPos_ < length && text[decodedPos_] != L'\r' && text[decodedPos_] != L'\n')
                ++decodedPos_;
            if (decodedPos_ > start) {
                if constexpr (std::is_same<Out, VString>::value)
                    line += WideToLocale(text + start, (int)(decodedPos_ - start));
                else
                    line.Append(text + start, (int)(decodedPos_ - start));
                appended = lineContent_ = true;
            }
            if (decodedPos_ < length) {
                crPending_ = text[decodedPos_] == L'\r';
                ++decodedPos_;
                ended = true;
            }
        }
        if (ended) {
            lineContent_ = false;
            return true;
        }
        if (illegal_) {
            SetErrno(kErrorNoUnicodeMapping);
            return !line.IsEmpty();
        }
        int got = Fill();
        if (got < 0)
            return false;
        if (got == 0) {
            SetErrno(kErrorEndOfFile);
            return appended;
        }
    }
}

bool VTextFile::ReadLine(VString& line)
{
    return ReadLineT(line);
}

bool VTextFile::ReadLine(VUnicodeString& line)
{
    return ReadLineT(line);
}

bool VTextFile::WriteBytes(const void* data, unsigned length)
{
    int64_t at = bufferOffset_ + bufferPos_;
    if (locking_ && !LockRange(at, length, true))
        return false;
    int written = 0;
    bool ok = WriteAt(data, length, at, &written);
    if (locking_) {
        int error = errno;
        UnlockRange(at, length);
        errno = error;
    }
    if (!ok)
        return false;
    bufferPos_ += (unsigned)written;
    if (bufferPos_ > bufferSize_) {
        // Past the buffered bytes: start afresh there (also keeps the 32-bit
        // position from overflowing on long-lived log files).
        bufferOffset_ += bufferPos_;
        bufferPos_ = 0;
        bufferSize_ = 0;
    }
    crPending_ = false;
    lineContent_ = false;
    decoded_.Empty();
    decodedPos_ = 0;
    return true;
}

bool VTextFile::WriteEncoded(const VUnicodeString& text)
{
    switch (encoding_) {
    case kTextEncodingLocale: {
        VString bytes = WideToLocale(text.GetString(), text.GetLength());
        return WriteBytes(bytes.GetString(), (unsigned)bytes.GetLength());
    }
    case kTextEncodingUtf8: {
        VUnicodeString units = ToUtf16Units(text);
        VString bytes;
        if (!UnicodeToUtf8(units.GetString(), (size_t)units.GetLength(), bytes)) {
            SetErrno(kErrorNoUnicodeMapping);
            return false;
        }
        return WriteBytes(bytes.GetString(), (unsigned)bytes.GetLength());
    }
    case kTextEncodingUtf16LE:
    case kTextEncodingUtf16BE: {
        VUnicodeString units = ToUtf16Units(text);
        VString bytes;
        char* out = bytes.GetBuffer(units.GetLength() * 2);
        bool le = encoding_ == kTextEncodingUtf16LE;
        for (int i = 0; i < units.GetLength(); ++i) {
            unsigned u = (unsigned)units[i] & 0xFFFF;
            out[2 * i + (le ? 0 : 1)] = (char)(u & 0xFF);
            out[2 * i + (le ? 1 : 0)] = (char)(u >> 8);
        }
        bytes.SetLength(units.GetLength() * 2);
        return WriteBytes(bytes.GetString(), (unsigned)bytes.GetLength());
    }
    default:
        errno = EINVAL;
        return false;
    }
}

bool VTextFile::Write(const VString& text)
{
    if (encoding_ == kTextEncodingLocale)
        return WriteBytes(text.GetString(), (unsigned)text.GetLength());
    if (encoding_ == kTextEncodingUnknown) {
        errno = EINVAL;
        return false;
    }
    return WriteEncoded(VUnicodeString(text));
}

bool VTextFile::Write(const VUnicodeString& text)
{
    return WriteEncoded(text);
}

const char* VTextFile::LineEndingNarrow() const
{
    switch (lineEnding_) {
    case kLineEndingCR:
        return "\r";
    case kLineEndingCRLF:
        return "\r\n";
    default:
        return "\n";
    }
}

bool VTextFile::WriteLine(const char* text)
{
    return WriteLine(VString(text ? text : ""));
}

bool VTextFile::WriteLine(const VString& text)
{
    // One write per line: lines of several writers do not interleave.
    VString line(text);
    line += LineEndingNarrow();
    return Write(line);
}

bool VTextFile::WriteLine(const wchar_t* text)
{
    return WriteLine(VUnicodeString(text ? text : L""));
}

bool VTextFile::WriteLine(const VUnicodeString& text)
{
    VUnicodeString line(text);
    line += VUnicodeString(LineEndingNarrow());
    return Write(line);
}

bool VTextFile::WriteLineFormatted(const char* format, ...)
{
    VString text;
    va_list args;
    va_start(args, format);
    text.FormatMessageV(format, args);
    va_end(args);
    return WriteLine(text);
}

bool VTextFile::WriteLineFormatted(const wchar_t* format, ...)
{
    VUnicodeString text;
    va_list args;
    va_start(args, format);
    text.FormatMessageV(format, args);
    va_end(args);
    return WriteLine(text);
}
