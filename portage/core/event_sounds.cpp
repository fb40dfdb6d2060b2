/*
 * Maps an event to its configured sound file and a transfer's final status to the event to play.
 */
#include "portage/core/event_sounds.h"

#include "config/model/global_config.h"
#include "engine/base/engine_status.h"

VString EventSoundFile(int kind)
{
    // Indexed by EventSound, so the order must follow its values 0 to 3; kSoundNone (-1) gives
    // empty text.
    static const char* const kOptions[] = {"Connect Sound File", "Disconnect Sound File",
                                           "Transfer Complete Sound File", "Error Sound File"};
    if (kind < 0 || kind >= int(sizeof kOptions / sizeof kOptions[0]))
        return VString();
    return GetGlobalConfig()->GetText(kOptions[kind]);
}

int TransferResultSound(uint32_t status)
{
    if (status == kStatusSuccess)
        return kSoundTransferComplete;
    return status == kEngineCancelled ? kSoundNone : kSoundError;
}
