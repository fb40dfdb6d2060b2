// The process's command line as main received it: the argument words, the
// argv form handed to the command-line parser and the crash reporter, and
// the words joined by blanks.
#pragma once

#include <vector>

#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

class StoredCommandLine {
public:
    void Store(int argc, const char* const* argv);
    // Converted from the locale's encoding; the same effect otherwise.
    void Store(int argc, const wchar_t* const* argv);

    int GetCount() const { return static_cast<int>(m_words.GetCount()); }
    // GetCount() pointers and a final null; valid until the next Store.
    char** GetArgv() { return m_pointers.data(); }
    // Nothing quoted.
    const VString& GetText() const { return m_text; }
    // Each word equal to one of `secrets` becomes "*", and each URL's
    // password too, as the process's own argument list shows them.
    void HideSecrets(const std::vector<VString>& secrets);

private:
    void Rebuild();

    VArray<VString> m_words;
    std::vector<char*> m_pointers{nullptr};
    VString m_text;
};

StoredCommandLine& GetStoredCommandLine();
