#include "foundation/text/line_ends.h"

#include "foundation/containers/buffer.h"
#include "foundation/text/string_array.h"

namespace {

void EndLine(VStringArray* lines, std::vector<char>& output)
{
    if (!lines)
        return;
    lines->Add(VString(output.data(), int(output.size()), kStringNormal));
    output.clear();
}

}  // namespace

bool ConvertLineEnds(IBuffer* source, VStringArray* lines, std::vector<char>& output, char& last,
                     unsigned flags)
{
    if (!source)
        return false;
    const bool copyCr = flags & kLineEndCopyCr;
    const bool keepLoneCr = flags & kLineEndKeepLoneCr;
    const bool writeEnds = flags & kLineEndWrite;
    const char* in = reinterpret_cast<const char*>(source->GetData());
    const uint32_t length = source->GetDataLength();

    if (length == 0) {
        if (last == '\r' && !copyCr && keepLoneCr)
            output.push_back('\r');
        last = 0;
        if (!output.empty())
            EndLine(lines, output);
        return true;
    }

    output.reserve(output.size() + (copyCr ? 2 * size_t(length) : length));
    for (uint32_t i = 0; i < length; ++i) {
        char c = in[i];
        if (c == '\r') {
            // A second CR releases the one held back.
            if (copyCr || last == '\r')
                output.push_back('\r');
            last = '\r';
        } else if (c == '\n') {
            if (writeEnds) {
                if (copyCr)
                    output.push_back('\r');
                output.push_back('\n');
            }
            last = '\n';
            EndLine(lines, output);
        } else {
            if (last == '\r' && keepLoneCr && !copyCr)
                output.push_back('\r');
            output.push_back(c);
            last = c;
        }
    }
    return true;
}

bool SplitLines(IBuffer* source, VStringArray& lines, std::vector<char>& partial, char& last)
{
    return ConvertLineEnds(source, &lines, partial, last, kLineEndKeepLoneCr);
}

bool ConvertLfToCrLf(IBuffer* source, std::vector<char>& output, char& last)
{
    return ConvertLineEnds(source, nullptr, output, last, kLineEndCopyCr | kLineEndWrite);
}

bool ConvertCrLfToLf(IBuffer* buffer, char& last)
{
    if (!buffer)
        return false;
    std::vector<char> result;
    ConvertLineEnds(buffer, nullptr, result, last, kLineEndKeepLoneCr | kLineEndWrite);
    buffer->SetDataLength(0);
    buffer->Append(result.data(), uint32_t(result.size()), 0);
    return true;
}
