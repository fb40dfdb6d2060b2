// The file client's event sounds.
#include <QSound>

#include "portage/app/gui_app.h"
#include "portage/core/event_sounds.h"

void GuiApp::PlaySoundFile(const VString& path)
{
    QSound::play(QString::fromLocal8Bit(path.GetString()));
}

void GuiApp::PlayEventSound(int kind)
{
    VString file = EventSoundFile(kind);
    if (!file.IsEmpty())
        PlaySoundFile(file);
}
