#include "options/helpers/sound_player.h"

#include <QSound>

#include "foundation/files/path_macros.h"
#include "widgets/helpers/string_bridges.h"

namespace {

void PlayWithToolkit(const QString& path) { QSound::play(path); }

SoundPlayer g_player = PlayWithToolkit;

}  // namespace

void PlaySoundFile(const char* path)
{
    if (path == nullptr || *path == 0)
        return;
    VString expanded = ExpandPathMacros(VString(path), nullptr, nullptr, nullptr, 0);
    g_player(ToQString(expanded));
}

SoundPlayer SetSoundPlayer(SoundPlayer player)
{
    SoundPlayer old = g_player;
    g_player = player != nullptr ? player : PlayWithToolkit;
    return old;
}
