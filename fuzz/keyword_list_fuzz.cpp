// The entries of a stored keyword list, one a line: each parses or is
// skipped, and what parses is written and read back to the same keyword
// and colour. The older forms are converted through a list with no key.
#include <cstdlib>
#include <vector>

#include "config/model/keyword_lists.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<HighlightKeyword> keywords;
    fuzz::ForEachLine(fuzz::Text(data, size), [&](const std::string& line) {
        HighlightKeyword lowered, parsed;
        if (!ParseKeywordEntry(VString(line.c_str()), false, lowered))
            return;
        // The letter case never decides whether an entry parses.
        if (!ParseKeywordEntry(VString(line.c_str()), true, parsed))
            abort();
        HighlightKeyword again;
        VString written = FormatKeywordEntry(parsed.keyword.GetString(), parsed.color, 0);
        if (!ParseKeywordEntry(written, true, again) || again.keyword != parsed.keyword || again.color != parsed.color)
            abort();
        keywords.push_back(parsed);
    });
    VUnknownPointer<HighlightConfig> list(new HighlightConfig("fuzz", nullptr));
    list->SetKeywords(keywords);
    list->SetMatchCase(true);
    if (list->GetKeywords().size() != keywords.size())
        abort();
    return 0;
}
