// The sounds the file client plays at connects, disconnects and the ends of
// transfers: files named in the global options.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

enum EventSound {
    kSoundNone = -1,
    kSoundConnect = 0,
    kSoundDisconnect = 1,
    kSoundTransferComplete = 2,
    kSoundError = 3,
};

// The configured file of the event as stored (the player expands its path
// variables); empty when none is set or for another kind.
VString EventSoundFile(int kind);
// Success sounds complete, a cancel by the user is silent, anything else
// is an error.
int TransferResultSound(uint32_t status);
