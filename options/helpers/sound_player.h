// Sound files played for events and the sound page's test.
#pragma once

#include <QString>

// Nothing for an empty text; otherwise the path variables are expanded and
// the file plays without waiting. Nothing is reported.
void PlaySoundFile(const char* path);

// The toolkit player, or another one (tests); null restores the toolkit's.
// Answers the one it replaces.
using SoundPlayer = void (*)(const QString& expandedPath);
SoundPlayer SetSoundPlayer(SoundPlayer player);
