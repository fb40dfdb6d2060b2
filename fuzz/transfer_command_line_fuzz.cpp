// Command lines of both file-transfer programs: the words are split at NUL,
// stored as main stores them and parsed from the stored argv.
#include <cstdlib>

#include "fuzz_support.h"
#include "portage/core/stored_command_line.h"
#include "portage/core/transfer_command_line.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words{"prtgcl"};
    size_t start = 0;
    // Empty words are kept: the bytes "a", NUL, NUL, "b" give "a", "" and "b", so four with the
    // program name, and an empty input still adds one empty word.
    for (;;) {
        size_t end = text.find('\0', start);
        words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // These pointers borrow from the strings in `words`, which must not grow or change before
    // Store has run.
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    StoredCommandLine& stored = GetStoredCommandLine();
    stored.Store((int)argv.size(), argv.data());
    // As with main's argv, the entry just past the count must be null.
    if (stored.GetCount() != (int)argv.size() || stored.GetArgv()[stored.GetCount()] != nullptr)
        abort();
    TransferCommandLine line;
    VReportMessageParams error;
    if (line.Parse(stored.GetCount(), stored.GetArgv(), error)) {
        VReportMessageParams refusal;
        // A refusal is a normal outcome here, so both results are ignored.
        line.Validate(true, refusal);
        line.Validate(false, refusal);
    } else {
        error.GetText();
    }
    return 0;
}
