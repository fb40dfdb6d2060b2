/*
 * Blanks secrets in the program's own argument words, so that the command line read from its
 * memory shows a mask instead. FindSwitchSecrets gives the indexes of the words to hide, and
 * HideSecretArguments takes them. Hiding must come after the arguments were copied, because the
 * words are overwritten and their pointers may move.
 */
#include "portage/core/argument_memory.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/engine_status.h"

void HideSecretArguments(int argc, char** argv, const std::vector<int>& secretWords)
{
    if (argc < 2 || argv == nullptr)
        return;
    // A secret's mask is never longer than the secret, so the new words fit.
    std::vector<std::string> shown;
    // An empty word is never marked secret, as even a one-character mask would not fit in it.
    for (int i = 1; i < argc; ++i) {
        bool secret = argv[i][0] != '\0' && std::find(secretWords.begin(), secretWords.end(), i) != secretWords.end();
        VString word(secret ? "*" : argv[i]);
        MaskUrlPassword(word, "*");
        shown.emplace_back(word.GetString());
    }
    // The kernel lays the words out one after another; anything else (a
    // caller that moved them) is written over word by word, in place.
    char* end = argv[1];
    bool packed = true;
    for (int i = 1; i < argc; ++i) {
        packed = packed && argv[i] == end;
        end = argv[i] + strlen(argv[i]) + 1;
    }
    // Here each word keeps its address, and zeroing its old length first leaves the shorter text
    // terminated.
    if (!packed) {
        for (int i = 1; i < argc; ++i) {
            size_t length = strlen(argv[i]);
            const std::string& word = shown[size_t(i - 1)];
            memset(argv[i], 0, length);
            memcpy(argv[i], word.data(), word.size());
        }
        return;
    }
    char* at = argv[1];
    char* areaEnd = end;
    // Clearing the whole area supplies the terminators and removes the tail of longer words.
    // `-pw`, `secret` then become `-pw`, `*` closed up without a gap, with argv pointing at the
    // new places.
    memset(at, 0, size_t(areaEnd - at));
    for (int i = 1; i < argc; ++i) {
        const std::string& word = shown[size_t(i - 1)];
        memcpy(at, word.data(), word.size());
        argv[i] = at;
        at += word.size() + 1;
    }
}

std::vector<int> FindSwitchSecrets(int argc, const char* const* argv, const std::vector<const char*>& switches)
{
    std::vector<int> secrets;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const char* word = argv[i];
        if (word[0] == '/')
            ++word;
        else if (word[0] == '-')
            word += word[1] == '-' ? 2 : 1;
        else
            continue;
        // The name ends at "=" or ":", must match in full, and ignores case.
        size_t name = strcspn(word, "=:");
        for (const char* known : switches) {
            if (name != strlen(known) || strncasecmp(word, known, name) != 0)
                continue;
            // `/pw:abc` marks its own word, which is then hidden whole. For `/pw abc` the next
            // index is marked, and stepping over it keeps a secret that starts with "-" from being
            // read as a switch.
            if (word[name] != '\0')
                secrets.push_back(i);
            else if (i + 1 < argc)
                secrets.push_back(++i);
            break;
        }
    }
    return secrets;
}
