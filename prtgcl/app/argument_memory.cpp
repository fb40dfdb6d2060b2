#include "prtgcl/app/argument_memory.h"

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
    memset(at, 0, size_t(areaEnd - at));
    for (int i = 1; i < argc; ++i) {
        const std::string& word = shown[size_t(i - 1)];
        memcpy(at, word.data(), word.size());
        argv[i] = at;
        at += word.size() + 1;
    }
}
