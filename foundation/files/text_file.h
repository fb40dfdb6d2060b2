// Line-oriented text file over VFile: reads lines into narrow or wide strings
// and writes text in the locale's encoding, UTF-8 or UTF-16, through one
// 4096-byte buffer, optionally under a record lock per fill and per write.
#pragma once

#include <cstdint>

#include "foundation/files/vfile.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

const int kTextEncodingUnknown = 0;   // detect from the byte-order mark
const int kTextEncodingLocale = 1;    // no mark
const int kTextEncodingUtf8 = 2;      // EF BB BF
const int kTextEncodingUtf16LE = 3;   // FF FE
const int kTextEncodingUtf16BE = 4;   // FE FF

// Indexes of the line-ending table: LF, CR, LF, CR LF.
const int kLineEndingLF = 0;
const int kLineEndingCR = 1;
const int kLineEndingCRLF = 3;

class VTextFile : public VFile {
public:
    static const unsigned kBufferSize = 4096;

    VTextFile();
    ~VTextFile() override;

    void SetEncoding(int encoding) { encoding_ = encoding; }
    int GetEncoding() const { return encoding_; }
    void SetLineEnding(int index) { lineEnding_ = index; }
    int GetLineEnding() const { return lineEnding_; }
    void SetLocking(bool locking) { locking_ = locking; }

    // A new (or truncated) file gets the mark of the chosen encoding; an
    // existing one is read for its mark, which overrides the chosen encoding.
    bool Open(const char* path, unsigned access, unsigned disposition) override;
    bool OpenWide(const wchar_t* path, unsigned access, unsigned disposition) override;
    bool Truncate() override;
    bool Seek(int64_t offset, int whence) override;

    bool WriteBom();

    // A line ended by LF, CR or CR LF (the end not stored). A last line
    // without an end is returned with true; then false with kErrorEndOfFile.
    bool ReadLine(VString& line);
    bool ReadLine(VUnicodeString& line);

    bool Write(const VString& text);
    bool Write(const VUnicodeString& text);
    bool WriteLine(const char* text);
    bool WriteLine(const VString& text);
    bool WriteLine(const wchar_t* text);
    bool WriteLine(const VUnicodeString& text);
    bool WriteLineFormatted(const char* format, ...);
    bool WriteLineFormatted(const wchar_t* format, ...);

private:
    bool AfterOpen(unsigned disposition);
    template <typename Out> bool ReadLineT(Out& line);
    int Fill();                       // bytes read, 0 at the end, -1 on error
    void DetectEncoding();
    void DecodeBuffer();              // unread bytes to decoded text
    void ResetBuffer();
    bool WriteBytes(const void* data, unsigned length);
    bool WriteEncoded(const VUnicodeString& text);
    const char* LineEndingNarrow() const;

    unsigned char buffer_[kBufferSize];
    int encoding_;
    int lineEnding_;
    bool locking_;
    int64_t bufferOffset_;
    unsigned bufferSize_;
    unsigned bufferPos_;
    bool crPending_;
    bool lineContent_;
    bool illegal_;   // the decoder met a sequence it cannot read
    VUnicodeString decoded_;
    unsigned decodedPos_;
};
