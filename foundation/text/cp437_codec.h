// The IBM PC character set (code page 437) as a toolkit codec.
#pragma once

#include <QTextCodec>

#include <atomic>

class QtSimpleTextCodec : public QTextCodec {
public:
    QtSimpleTextCodec();
    ~QtSimpleTextCodec() override;

    QByteArray name() const override;            // "IBM437"
    QList<QByteArray> aliases() const override;  // "CP437", "csPC8CodePage437"
    int mibEnum() const override;                // 2011

protected:
    QString convertToUnicode(const char* in, int length, ConverterState* state) const override;
    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState* state) const override;

private:
    struct ReverseMap {
        unsigned size;
        unsigned char* bytes;   // byte by UTF-16 value, 0 = none
    };
    const ReverseMap* GetReverseMap() const;

    int m_table;                                   // index of the table record
    mutable std::atomic<ReverseMap*> m_reverse;    // built on first use
};
