// VMS sites. Paths are "DEVICE:[DIR.SUB]NAME.EXT;VERSION": a device root,
// folders between the brackets separated by '.', and a file after them;
// "DEVICE:[000000]" is the device's top folder. Entries keep the name
// without the version, which goes to the entry's version; a folder's name
// is also kept without its ".DIR" (DecorateName puts both back).
//
// Listing lines: "FILE.TXT;3   12/14   2-JAN-2024 10:15:00  [GROUP,OWNER]
// (RWED,RWED,RE,)" with the size, owner and protection columns optional.
// A name too long for its column stands alone on its line and the rest of
// the entry follows on the next (kLineContinues). Sizes are printed in
// 512-byte blocks (used/allocated): the size is the used blocks * 512.
#pragma once

#include "filesystems/listing/base_parser.h"

class VmsParser : public FileSystemParserBase {
public:
    VmsParser(int flag, wchar_t separator, ITimeZone* zone);

    using FileSystemParserBase::AppendPathComponent;
    using FileSystemParserBase::IsEmptyListingMessage;
    using FileSystemParserBase::ParseLine;
    using FileSystemParserBase::SplitParentAndName;
    using FileSystemParserBase::StripTrailingSeparator;

    void SplitParentAndName(const wchar_t* path, VUnicodeString* parent, VUnicodeString* name) override;
    // "[A.B.]" loses the '.' before the bracket.
    void StripTrailingSeparator(const wchar_t* path, VUnicodeString* out) override;
    // Folders go between the brackets, files after them.
    bool AppendPathComponent(VUnicodeString* path, const wchar_t* component, uint32_t flags) override;
    wchar_t JoinSeparator() const override { return 0; }
    bool IsEmptyListingMessage(const wchar_t* line, int* kind) override;
    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) override;
    // The device root, its folders and the file, each with its parent's path.
    bool SplitPath(const wchar_t* path, VArray<FileSystemObjectAttributes>* chain) override;
    bool BuildPath(const FileSystemObjectAttributes& entry, VUnicodeString* path) override;
    // ";" and the version after a file's name, ".DIR;" and the version
    // after a folder's.
    void DecorateName(const FileSystemObjectAttributes& entry, VUnicodeString* name) override;
    bool DecoratesNames() const override { return true; }

protected:
    int ReadRoot(const wchar_t* path, FileSystemObjectAttributes* root) override;

private:
    // Splits "NAME.EXT;V" (folders "NAME.DIR;V") into the entry's name,
    // version and kind; false when it is not such a name.
    bool ReadVersionedName(const wchar_t* text, int length, FileSystemObjectAttributes* entry);
    // The columns after the name; false when they are not an entry's.
    bool ReadColumns(const wchar_t* text, FileSystemObjectAttributes* entry);
};
