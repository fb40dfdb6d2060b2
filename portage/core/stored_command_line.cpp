/*
 * Keeps a copy of the argument words and derives from it both an argv array and one joined text.
 */
#include "portage/core/stored_command_line.h"

#include "engine/base/engine_status.h"

void StoredCommandLine::Store(int argc, const char* const* argv)
{
    m_words.RemoveAll();
    for (int i = 0; i < argc && argv; ++i)
        m_words.Add(VString(argv[i]));
    Rebuild();
}

void StoredCommandLine::Store(int argc, const wchar_t* const* argv)
{
    m_words.RemoveAll();
    for (int i = 0; i < argc && argv; ++i)
        m_words.Add(VString(argv[i]));
    Rebuild();
}

void StoredCommandLine::HideSecrets(const std::vector<VString>& secrets)
{
    // Word 0, the program, is left as it is.
    for (unsigned i = 1; i < m_words.GetCount(); ++i) {
        VString& word = m_words[i];
        for (const VString& secret : secrets)
            if (!secret.IsEmpty() && word == secret)
                word = VString("*");
        MaskUrlPassword(word, "*");
    }
    // The array is built anew here as well, so a pointer from GetArgv has to be fetched again
    // after this call.
    Rebuild();
}

void StoredCommandLine::Rebuild()
{
    // The pointers lead into the strings of m_words, so this has to run after every change to
    // them.
    m_pointers.clear();
    m_text = VString();
    for (unsigned i = 0; i < m_words.GetCount(); ++i) {
        m_pointers.push_back(const_cast<char*>(m_words[i].GetString()));
        if (i)
            m_text += " ";
        m_text += m_words[i];
    }
    m_pointers.push_back(nullptr);
}

StoredCommandLine& GetStoredCommandLine()
{
    static StoredCommandLine commandLine;
    return commandLine;
}
