/*
 * Wraps one zlib stream per object for packet payloads. The Init overload that is called fixes the
 * direction for the object's life, and the calls of the other direction then return -1. The
 * delayed flag is only reported: Compress and Decompress don't look at it, so the caller must hold
 * them back while IsDelayed is true.
 */
#include "ssh/crypto/compression.h"

#include <cstring>

namespace SSH2 {

namespace {

const char kDelayedZlib[] = "zlib@openssh.com";

}  // namespace

Zlib::Zlib(bool delayed) : m_mode(kNone), m_delayed(delayed)
{
    // Zeroed allocator fields tell zlib to use its own allocator; they must be set before either
    // init call.
    memset(&m_stream, 0, sizeof m_stream);
}

Zlib::~Zlib()
{
    if (m_mode == kDeflate)
        deflateEnd(&m_stream);
    else if (m_mode == kInflate)
        inflateEnd(&m_stream);
}

bool Zlib::Init(int level)
{
    // A failed init leaves the mode at kNone, so it may be tried again and the destructor ends
    // nothing.
    if (m_mode != kNone)
        return false;
    if (deflateInit(&m_stream, level) != Z_OK)
        return false;
    m_mode = kDeflate;
    return true;
}

int Zlib::Compress(unsigned char* out, unsigned outCapacity,
                   const unsigned char* in, unsigned inLength)
{
    if (inLength == 0)
        return 0;
    if (m_mode != kDeflate)
        return -1;
    m_stream.next_in = const_cast<Bytef*>(in);
    m_stream.avail_in = inLength;
    m_stream.next_out = out;
    m_stream.avail_out = outCapacity;
    int rc = deflate(&m_stream, Z_NO_FLUSH);
    // Leftover input means the output area was too small. Part of the data is already in the
    // stream, so it can't be resumed with the same packet.
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || m_stream.avail_in != 0) {
        m_stream.avail_in = 0;
        return -1;
    }
    return (int)(outCapacity - m_stream.avail_out);
}

int Zlib::Flush(unsigned char* out, unsigned outCapacity)
{
    if (m_mode != kDeflate)
        return -1;
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    m_stream.next_out = out;
    m_stream.avail_out = outCapacity;
    // Compress may keep output inside zlib; the sync flush pushes it out so the peer can decode
    // the packet at once.
    int rc = deflate(&m_stream, Z_SYNC_FLUSH);
    if (rc != Z_OK && rc != Z_BUF_ERROR)
        return -1;
    return (int)(outCapacity - m_stream.avail_out);
}

bool Zlib::Init()
{
    if (m_mode != kNone)
        return false;
    if (inflateInit(&m_stream) != Z_OK)
        return false;
    m_mode = kInflate;
    return true;
}

void Zlib::SetInput(const unsigned char* in, unsigned length)
{
    // Only the pointer is kept: the buffer must stay valid until the input is consumed.
    m_stream.next_in = const_cast<Bytef*>(in);
    m_stream.avail_in = length;
}

bool Zlib::IsInputConsumed()
{
    return m_stream.avail_in == 0;
}

int Zlib::Decompress(unsigned char* out, unsigned outCapacity, bool flush)
{
    if (m_mode != kInflate)
        return -1;
    m_stream.next_out = out;
    m_stream.avail_out = outCapacity;
    int rc = inflate(&m_stream, flush ? Z_SYNC_FLUSH : Z_NO_FLUSH);
    // No progress was possible, which zlib does not treat as fatal; more input or room lets it
    // continue.
    if (rc == Z_BUF_ERROR)
        return 0;
    if (rc != Z_OK && rc != Z_STREAM_END)
        return -1;
    return (int)(outCapacity - m_stream.avail_out);
}

Compressor* CreateCompressor(const char* name)
{
    if (!name)
        return nullptr;
    if (strcmp(name, "zlib") == 0)
        return new Zlib(false);
    if (strcmp(name, kDelayedZlib) == 0)
        return new Zlib(true);
    return nullptr;
}

Decompressor* CreateDecompressor(const char* name)
{
    if (!name)
        return nullptr;
    if (strcmp(name, "zlib") == 0)
        return new Zlib(false);
    if (strcmp(name, kDelayedZlib) == 0)
        return new Zlib(true);
    return nullptr;
}

}  // namespace SSH2
