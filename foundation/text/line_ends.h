// Line-end conversion over buffer contents, for ASCII transfers and
// directory listings. `last` carries the last byte seen from one call to
// the next within a transfer (0 at the start); a call with an empty source
// buffer marks the end of the data. Each returns false without a source.
#pragma once

#include <vector>

class IBuffer;
class VStringArray;

// Splits into lines ended by LF or CR LF (a lone CR stays in the text). An
// unfinished line stays in `partial` for the next call.
bool SplitLines(IBuffer* source, VStringArray& lines, std::vector<char>& partial, char& last);
// Appends the data to output with every LF written as CR LF; CRs are copied.
bool ConvertLfToCrLf(IBuffer* source, std::vector<char>& output, char& last);
// Turns CR LF into LF in place; other CRs stay. A CR ending one buffer is
// written at the start of the next one's result when no LF follows.
bool ConvertCrLfToLf(IBuffer* buffer, char& last);

// The routine behind all three.
enum LineEndFlags {
    kLineEndCopyCr = 1,         // CRs go out at once; with kLineEndWrite LF becomes CR LF
    kLineEndKeepLoneCr = 2,     // a CR not followed by LF stays in the text
    kLineEndWrite = 4,          // line ends are written to the output
};
bool ConvertLineEnds(IBuffer* source, VStringArray* lines, std::vector<char>& output, char& last,
                     unsigned flags);
