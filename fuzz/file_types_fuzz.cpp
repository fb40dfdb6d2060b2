// A stored file type, one string a line after its name: read into the
// file-type set, looked up, written and read back to the same strings.
#include <cstdlib>

#include "config/model/file_types.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::Text(data, size);
    std::string name = text.substr(0, text.find('\n'));
    VStringArray strings;
    for (size_t at = name.size(); at < text.size();) {
        size_t end = text.find('\n', at + 1);
        strings.Add(VString(text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1).c_str()));
        at = end == std::string::npos ? text.size() : end;
    }
    VFileTypeDefinition definition;
    ParseFileTypeValue(name.c_str(), strings, definition);

    VStringArray written = FormatFileTypeValue(definition);
    VFileTypeDefinition again;
    ParseFileTypeValue(name.c_str(), written, again);
    if (FormatFileTypeValue(again) != written)
        abort();

    VFileTypeManager manager;
    VReportMessageParams report;
    int index = manager.Add(definition, report);
    // An extension without a dot is found again by a name that ends in it.
    for (const VString& extension : definition.m_extensions)
        if (index >= 0 && extension.Find('.') < 0 && !manager.FindForFileName((VString("f.") + extension).GetString()))
            abort();
    for (const VUnicodeString& fileName : definition.m_fileNames)
        manager.FindForFileName(fileName.GetString());
    manager.AddForFileName(VUnicodeString(name.c_str()).GetString(), true, nullptr, nullptr, report);
    manager.AddForFileName(VUnicodeString(name.c_str()).GetString(), false, nullptr, nullptr, report);
    return 0;
}
