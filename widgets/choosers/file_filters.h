// Filter texts: file types handed to file dialogs as "description|pattern|"
// pairs with one more "|" at the end, a pattern being globs joined by ";".
#pragma once

#include <vector>

#include <QStringList>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

// The name filters for the toolkit; the pattern fields go to `suffixes` in
// filter order. Empty fields are dropped.
QStringList ParseFileFilterText(const char* filterText, QStringList& suffixes);

class FileFilterList {
public:
    // `description` has the pattern as its insert %1.
    void Add(const VReportMessageParams& description, const char* pattern);
    VString ToFilterText() const;

private:
    struct Entry {
        VReportMessageParams description;
        VString pattern;
    };
    std::vector<Entry> entries_;
};

VString GetScriptFileFilters();
VString GetCertificateFileFilters();
VString GetAllFileFilters();
VString GetKeyMapFileFilters();
VString GetLogFileFilters();
// Log files, all files, then text files.
VString GetSessionLogFileFilters();
VString GetTransferFileFilters();
VString GetTextFileFilters();
