// The toolkit's UTF-8 codec, byte for byte and state for state, as the
// locale's codec. The toolkit finds its own UTF-8 codec for a UTF-8 locale
// only after asking ICU for the locale's converter and its standard name,
// which maps some 0.9 MiB of ICU code and data into every process.
#pragma once

#include <QTextCodec>

class Utf8LocaleCodec : public QTextCodec {
public:
    QByteArray name() const override;   // "UTF-8"
    int mibEnum() const override;       // 106

protected:
    // A leading byte order mark is dropped, invalid input becomes U+FFFD
    // (or NUL with ConvertInvalidToNull), a sequence cut at the end waits
    // in the state; without a state it is invalid.
    QString convertToUnicode(const char* in, int length, ConverterState* state) const override;
    // A lone surrogate becomes '?' (or NUL); a first state writes a byte
    // order mark; a high surrogate at the end waits in the state, and
    // without one it is dropped.
    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState* state) const override;
};

// Call before the application object: in a UTF-8 locale, the codec above
// becomes the locale's codec; in any other, the toolkit's choice stays.
// Sets the locale from the environment, as the application object does,
// the C and POSIX locales' character type as UTF-8 (below).
void UseOwnCodecForUtf8Locale();

// In the C or POSIX locale (ASCII alone), the character type becomes
// C.UTF-8; true when it did. Call again once the application object is
// made, which sets the locale from the environment once more.
bool KeepAsciiLocaleAsUtf8();
