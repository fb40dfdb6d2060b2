// The file client's event sounds, through the configuration library's player.
#include "portage/app/gui_app.h"
#include "portage/core/event_sounds.h"
#include "options/helpers/sound_player.h"

void GuiApp::PlayEventSound(int kind) { PlaySoundFile(EventSoundFile(kind).GetString()); }
