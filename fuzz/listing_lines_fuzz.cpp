// Listing lines and path texts for every listing parser but Unix (which has
// its own target): the first byte chooses the kind (low nibble, 1-12) and
// the separator and flag variants and whether times are read in a zone; every following line is parsed as a
// listing line (as UTF-8 and as the local code page, the flags word and
// entry kept from line to line as a listing keeps them) and worked on as a
// path: split, stripped, rooted, chained and built back.
#include "filesystems/file_system_attributes.h"
#include "filesystems/listing/base_parser.h"
#include "filesystems/listing/file_system_parser.h"
#include "foundation/time/time_zone.h"
#include "fuzz_support.h"

namespace {

void WorkOnPath(IFileSystemParser* parser, const char* text, bool utf8)
{
    VString parent, name, stripped;
    parser->SplitParentAndName(text, utf8, &parent, &name);
    parser->StripTrailingSeparator(text, utf8, &stripped);
    parser->IsNotSeparator(text, utf8);
    VString joined(parent);
    parser->AppendPathComponent(&joined, name.GetString(), utf8, IFileSystemParser::kAppendFolder);
    parser->AppendPathComponent(&joined, "f", utf8, 0);

    VUnicodeString wide = IFileSystemParser::Widen(text, utf8);
    FileSystemObjectAttributes root;
    parser->GetRootEntry(wide.GetString(), &root);
    VArray<FileSystemObjectAttributes> chain;
    if (parser->SplitPath(wide.GetString(), &chain)) {
        for (unsigned i = 0; i < chain.GetCount(); i++) {
            VUnicodeString built, decorated(chain[i].GetName());
            parser->BuildPath(chain[i], &built);
            parser->DecorateName(chain[i], &decorated);
        }
    }
    int kind = 0;
    parser->IsEmptyListingMessage(text, utf8, &kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const wchar_t kSeparators[] = {0, L'/', L'\\', L'.', L'/', L'/', L'/', L'/', 0, L'.', L'.', L'>', L'/'};
    int kind = data[0] & 0x0F;
    if (kind < 1 || kind > 12 || kind == kParserUnix)
        return 0;
    wchar_t separator = kSeparators[kind];
    int flag = 0;
    if (kind == kParserOs400)
        flag = data[0] & 0x10 ? 4 : 3;
    if (kind == kParserMsdosOrUfs) {
        flag = data[0] & 0x10 ? 2 : 1;
        separator = data[0] & 0x20 ? L'\\' : L'/';
    }
    static VTimeZoneI* zone = [] {
        VTimeZoneI* loaded = new VTimeZoneI();
        LoadZoneByName("America/New_York", *loaded);
        return loaded;
    }();
    ITimeZone* chosen = data[0] & 0x40 ? zone : nullptr;
    VUnknownPointer<IFileSystemParser> parser(CreateFileSystemParser(kind, flag, separator, chosen));
    static_cast<FileSystemParserBase*>(parser.Get())->SetNow(1797638400);

    std::string text = fuzz::Text(data + 1, size - 1);
    for (bool utf8 : {true, false}) {
        FileSystemObjectAttributes entry;
        uint32_t flags = 0;
        fuzz::ForEachLine(text, [&](const std::string& line) {
            if (parser->ParseLine(line.c_str(), utf8, &entry, &flags)) {
                VUnicodeString decorated(entry.GetName());
                parser->DecorateName(entry, &decorated);
            }
            WorkOnPath(parser, line.c_str(), utf8);
        });
    }
    return 0;
}
