// The directory-listing parser of a site: turns the lines a server prints
// for a listing into directory entries, and splits, joins and inspects the
// site's paths. One parser per server style (Unix, MS-DOS, VMS, ...).
//
// Every operation has a wide form, which the parsers implement, and a narrow
// form for callers that hold the server's bytes: the narrow form converts
// from UTF-8 (utf8 true) or from the locale's encoding, calls the wide form
// and converts the results back the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filesystems/file_system_attributes.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class ITimeZone;

class IFileSystemParser : public IUnknown {
public:
    // Bit of GetKind: names differ by letter case.
    static constexpr uint32_t kCaseSensitive = 0x1;
    // Flag of AppendPathComponent: the component names a folder.
    static constexpr uint32_t kAppendFolder = 0x10;
    // Kind answered by IsEmptyListingMessage for a missing entry.
    static constexpr int kEmptyMissing = 2;
    // Bits of the flags word of ParseLine, which the caller keeps from one
    // line to the next of a listing (starting at 0). Parsers that use a bit
    // clear it when it no longer applies; the others leave the word alone.
    // kLineSkip: the line was recognised as no entry (a header, a trailer,
    // the first half of a wrapped entry), not as text out of place.
    static constexpr uint32_t kLineSkip = 0x1;
    // kLineContinues: the entry began on this line and ends on the next;
    // the part read so far is kept in the entry, which the caller passes
    // back unchanged with the next line.
    static constexpr uint32_t kLineContinues = 0x2;

    // Splits at the last separator: parent before it (the separator itself
    // when it is the first character), name after it. No separator: empty
    // parent, the whole path as name.
    virtual void SplitParentAndName(const wchar_t* path, VUnicodeString* parent, VUnicodeString* name) = 0;
    virtual void StripTrailingSeparator(const wchar_t* path, VUnicodeString* out) = 0;
    // True for a relative path (one that does not start at a root).
    virtual bool IsNotSeparator(const wchar_t* path) = 0;
    virtual bool AppendPathComponent(VUnicodeString* path, const wchar_t* component, uint32_t flags) = 0;
    // True when the line is a server's way of saying there is no such
    // entry; `kind` then says which kind of message it is.
    virtual bool IsEmptyListingMessage(const wchar_t* line, int* kind) = 0;
    // True when the line is an entry, written into `entry` (reset first,
    // after taking the part kept by kLineContinues). A name that is not a
    // single component ("", ".", "..", or holding '/', CR or LF) makes the
    // line no entry.
    virtual bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) = 0;
    virtual uint32_t GetKind() = 0;
    // Negative when the path has no root this parser knows.
    virtual int GetRootEntry(const wchar_t* path, FileSystemObjectAttributes* entry) = 0;
    // The folders of an absolute path, root first.
    virtual bool SplitPath(const wchar_t* path, VArray<FileSystemObjectAttributes>* chain) = 0;
    // What SplitPath answers for the path, without making the chain.
    virtual bool IsAbsolutePath(const wchar_t* path) = 0;
    virtual bool BuildPath(const FileSystemObjectAttributes& entry, VUnicodeString* path) = 0;
    // The kind bits a folder entry of this parser carries.
    virtual uint32_t GetDirectoryAttribute() = 0;
    // The name as the server spells it (VMS adds the version).
    virtual void DecorateName(const FileSystemObjectAttributes& entry, VUnicodeString* name) = 0;
    // False when DecorateName leaves every name as it is: a caller need not
    // make the entry's record for it.
    virtual bool DecoratesNames() const { return true; }
    // The one character AppendPathComponent puts between a path and a
    // component when that is all it does; 0 for a style with its own rules.
    virtual wchar_t JoinSeparator() const { return 0; }

    // Narrow forms.
    void SplitParentAndName(const char* path, bool utf8, VString* parent, VString* name);
    void StripTrailingSeparator(const char* path, bool utf8, VString* out);
    bool IsNotSeparator(const char* path, bool utf8);
    bool AppendPathComponent(VString* path, const char* component, bool utf8, uint32_t flags);
    bool IsEmptyListingMessage(const char* line, bool utf8, int* kind);
    // A line that is not valid UTF-8 when `utf8` is no entry.
    bool ParseLine(const char* line, bool utf8, FileSystemObjectAttributes* entry, uint32_t* flags);

    // Text conversions of the narrow forms.
    static VUnicodeString Widen(const char* text, bool utf8);
    // Whether Widen keeps all of the text: a line it cuts short or empties
    // would lose the name in it.
    static bool IsReadable(const char* text, size_t length, bool utf8);
    static VString Narrow(const VUnicodeString& text, bool utf8);
    // One unit for each byte and back: a line IsReadable refuses, parsed so,
    // gives its name as the very bytes listed.
    static VUnicodeString WidenBytes(const char* text);
    static VString NarrowBytes(const wchar_t* text);
};

// Parser kinds of CreateFileSystemParser.
enum FileSystemParserKind : int {
    kParserMacOS = 1,
    kParserMsdos = 2,
    kParserMvs = 3,
    kParserNetWare = 4,
    kParserOs400 = 5,
    kParserPsos = 6,
    kParserSos = 7,
    kParserUnix = 8,
    kParserVm = 9,
    kParserVms = 10,
    kParserVos = 11,
    kParserMsdosOrUfs = 12,
};

// With one reference for the caller; null for an unknown kind. `flag` and
// `separator` are handed to the parser; a null zone reads listing times
// as UTC. Flags: kind 5 (OS/400) 4 for IFS paths ("/QSYS.LIB/..."), 3 for
// library names; kind 12 2 for drive-letter paths (the MS-DOS parser),
// anything else for MsdosUfs; the other kinds ignore it.
IFileSystemParser* CreateFileSystemParser(int kind, int flag, wchar_t separator, ITimeZone* zone);

// The nine-letter "rwxr-xr-x" text of a mode, with s/S and t/T for the
// set-id and sticky bits.
void FormatUnixPermissions(uint32_t mode, VString* out);
