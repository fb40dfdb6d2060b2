#include "options/helpers/sound_player.h"

#include "config/library_loader.h"
#include "foundation/files/path_macros.h"
#include "widgets/helpers/string_bridges.h"

namespace {

// The toolkit's sound library comes with the first sound: linked, it and the
// audio libraries under it were some 2 MiB resident in every copy from its start.
const char kSoundLibrary[] = "libQt5Multimedia.so.5";

void PlayWithToolkit(const QString& path)
{
    using Play = void (*)(const QString&);
    static const Play play = [] {
        void* address = nullptr;
        const LibrarySymbol table[] = {{&address, "_ZN6QSound4playERK7QString"}, {nullptr, nullptr}};
        LoadLibrarySymbols(kSoundLibrary, table);
        return reinterpret_cast<Play>(address);
    }();
    if (play)
        play(path);
}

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
