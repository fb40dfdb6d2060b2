// Payload compression of the SSH transport (RFC 4253 section 6.2): one zlib
// stream per direction, living across packets. "zlib" starts at once; the
// delayed "zlib@openssh.com" starts after user authentication.
#pragma once

#include <zlib.h>

namespace SSH2 {

// Owned by the transport.
class Compressor {
public:
    virtual ~Compressor() {}
    virtual bool Init(int level) = 0;
    // Bytes written, or -1 on error (also when the output area is too small).
    virtual int Compress(unsigned char* out, unsigned outCapacity,
                         const unsigned char* in, unsigned inLength) = 0;
    // A sync flush; bytes written, or -1 on error.
    virtual int Flush(unsigned char* out, unsigned outCapacity) = 0;
    virtual void StartDelayed() = 0;
    virtual bool IsDelayed() = 0;
};

class Decompressor {
public:
    virtual ~Decompressor() {}
    virtual bool Init() = 0;
    virtual void SetInput(const unsigned char* in, unsigned length) = 0;
    virtual bool IsInputConsumed() = 0;
    // Bytes written, 0 when no progress was possible, -1 on error.
    virtual int Decompress(unsigned char* out, unsigned outCapacity, bool flush) = 0;
    virtual void StartDelayed() = 0;
    virtual bool IsDelayed() = 0;
};

class Zlib : public Compressor, public Decompressor {
public:
    explicit Zlib(bool delayed);
    ~Zlib() override;

    bool Init(int level) override;
    int Compress(unsigned char* out, unsigned outCapacity,
                 const unsigned char* in, unsigned inLength) override;
    int Flush(unsigned char* out, unsigned outCapacity) override;

    bool Init() override;
    void SetInput(const unsigned char* in, unsigned length) override;
    bool IsInputConsumed() override;
    int Decompress(unsigned char* out, unsigned outCapacity, bool flush) override;

    void StartDelayed() override { m_delayed = false; }
    bool IsDelayed() override { return m_delayed; }

    Zlib(const Zlib&) = delete;
    Zlib& operator=(const Zlib&) = delete;

private:
    enum Mode { kNone, kDeflate, kInflate };

    z_stream m_stream;
    Mode m_mode;
    bool m_delayed;
};

// Null for "none" and for names that are not compressors (names are exact).
Compressor* CreateCompressor(const char* name);
Decompressor* CreateDecompressor(const char* name);

}  // namespace SSH2
