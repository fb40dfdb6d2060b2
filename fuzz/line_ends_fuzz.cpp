// Text-mode transfer data through the line-end converter, in the pieces
// the transfer reads or writes (each a 2-byte length and its bytes): the
// first byte picks the pattern and its replacement. The output must be the
// input with every occurrence replaced, left to right, however the pieces
// split a line end. The same pieces go through the buffer routines of
// listings and transfers too: split into lines, LF to CR LF and CR LF to LF
// in place, each ended by an empty buffer.
#include <cstring>
#include <string>
#include <vector>

#include "filesystems/text_stream_file.h"
#include "foundation/containers/buffer.h"
#include "foundation/text/line_ends.h"
#include "foundation/text/string_array.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"

namespace {

std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement)
{
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(pattern, at)) != std::string::npos; at = found + pattern.size())
        out += text.substr(at, found - at) + replacement;
    return out + text.substr(at);
}

std::string BytesOf(IBuffer* buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetDataLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const pairs[][2] = {{"\r\n", "\n"}, {"\n", "\r\n"}, {"\r", "\n"},
                                           {"\n\r", "\n"}, {"\n", "\r"},   {"\r\n", "\r"}};
    const char* const* pair = pairs[data[0] % 6];
    LineEndConverter converter{VString(pair[0]), VString(pair[1])};
    std::string input, output;
    VUnknownPointer<IBuffer> out(new VBasicBuffer(16));
    fuzz::Messages(data + 1, size - 1, [&](const uint8_t* bytes, size_t length) {
        input.append(reinterpret_cast<const char*>(bytes), length);
        converter.Convert(bytes, uint32_t(length), out);
        output += BytesOf(out);
    });
    // As the stream does: Flush leaves an empty buffer alone when nothing is held.
    out->SetDataLength(0);
    converter.Flush(out);
    output += BytesOf(out);
    if (output != ReplaceAll(input, pair[0], pair[1]))
        abort();

    VStringArray lines;
    std::vector<char> partial, written;
    char splitLast = 0, writeLast = 0, inPlaceLast = 0;
    auto convert = [&](const uint8_t* bytes, size_t length) {
        VUnknownPointer<IBuffer> piece(new VBasicBuffer(uint32_t(length) + 1));
        if (length)
            memcpy(piece->GetData(), bytes, length);
        piece->SetDataLength(uint32_t(length));
        SplitLines(piece, lines, partial, splitLast);
        ConvertLfToCrLf(piece, written, writeLast);
        ConvertCrLfToLf(piece, inPlaceLast);
    };
    fuzz::Messages(data + 1, size - 1, convert);
    convert(nullptr, 0);
    return 0;
}
