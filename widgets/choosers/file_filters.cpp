/*
 * Builds file dialog filter texts from message ids and glob patterns, and splits such texts back
 * into Qt name filters. Each ready-made list goes through BuildFilters, which fills a
 * FileFilterList and joins it; ParseFileFilterText reads the same "description|pattern|" layout.
 * Entry order is kept in both directions, so a filter's position means the same on both sides.
 */
#include "widgets/choosers/file_filters.h"

#include <initializer_list>
#include <utility>

#include "widgets/helpers/string_bridges.h"

namespace {

const uint32_t kAllFiles = 0x6133004D;

VString BuildFilters(std::initializer_list<std::pair<uint32_t, const char*>> entries)
{
    FileFilterList list;
    for (const auto& entry : entries)
        list.Add(VReportMessageParams(entry.first), entry.second);
    return list.ToFilterText();
}

}  // namespace

// Even fields are descriptions, odd ones patterns: "Logs (*.log)|*.log||" gives the filter "Logs
// (*.log)" and the suffix entry "*.log". Both halves of a pair must be non-empty, because a
// dropped field shifts the parity of all that follow. Entries are appended to `suffixes`, which is
// not cleared first.
QStringList ParseFileFilterText(const char* filterText, QStringList& suffixes)
{
    QStringList filters;
    if (filterText == nullptr)
        return filters;
    QStringList fields = ToQString(VString(filterText)).split('|', Qt::SkipEmptyParts);
    for (int i = 0; i < fields.size(); ++i) {
        if (i % 2 == 0) {
            QString description = fields[i];
            // Qt separates the globs of a name filter with spaces, and "*" also matches names
            // without a dot.
            description.replace(';', ' ');
            description.replace("*.*", "*");
            filters.append(description);
        } else {
            suffixes.append(fields[i]);
        }
    }
    return filters;
}

void FileFilterList::Add(const VReportMessageParams& description, const char* pattern)
{
    entries_.push_back(Entry{description, VString(pattern)});
}

VString FileFilterList::ToFilterText() const
{
    VString text;
    for (const Entry& entry : entries_) {
        // The insert goes into a copy, so the stored entry can be rendered again.
        VReportMessageParams description(entry.description);
        description.AddArgument(entry.pattern.GetString());
        text += VString(description.GetOneLineTextTrimmed());
        text += "|";
        text += entry.pattern;
        text += "|";
    }
    text += "|";
    return text;
}

VString GetScriptFileFilters()
{
    return BuildFilters({{0x6133004E, "*.py"}, {kAllFiles, "*.*"}});
}

VString GetCertificateFileFilters()
{
    return BuildFilters({{0x6133004B, "*.pfx;*.p12"}, {kAllFiles, "*.*"}});
}

VString GetAllFileFilters()
{
    return BuildFilters({{kAllFiles, "*.*"}});
}

VString GetKeyMapFileFilters()
{
    return BuildFilters({{0x6133005A, "*.key"}, {kAllFiles, "*.*"}});
}

VString GetLogFileFilters()
{
    return BuildFilters({{0x6133005B, "*.log"}, {kAllFiles, "*.*"}});
}

VString GetSessionLogFileFilters()
{
    return BuildFilters({{0x6133005B, "*.log"}, {kAllFiles, "*.*"}, {0x61330060, "*.txt"}});
}

VString GetTransferFileFilters()
{
    return BuildFilters({{kAllFiles, "*.*"},
                         {0x61330058, "*.exe"},
                         {0x6133005C, "*.gif"},
                         {0x6133005D, "*.html"},
                         {0x6133005E, "*.jpg"},
                         {0x61330060, "*.txt"},
                         {0x6133005F, "*.zip"}});
}

VString GetTextFileFilters()
{
    return BuildFilters({{0x61330060, "*.txt"}, {kAllFiles, "*.*"}});
}
