// The program's own argument memory, which ps and /proc/PID/cmdline show to
// every user of the machine: once the command line is parsed, the secrets
// on it are written over there.
#pragma once

#include <vector>

// Writes the words from argv[1] on again with each word of `secretWords`
// (argv indices) and each URL's password as "*", packed one after another
// from argv[1]'s place, and clears the rest of their area, so that neither a
// secret nor its length shows. argv[0] and the pointers before argv[1]'s
// place stay; argv[1..] point at the new words.
void HideSecretArguments(int argc, char** argv, const std::vector<int>& secretWords);

// The argv indices of the secrets a program's switches carry: the word after
// one of `switches` (a name matched without letter case, written after "/",
// "-" or "--"), or such a switch with its value joined by "=" or ":".
std::vector<int> FindSwitchSecrets(int argc, const char* const* argv, const std::vector<const char*>& switches);
