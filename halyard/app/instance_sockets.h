// The sockets an instance is reached through, and their end with the
// program: the hand-over channel of one configuration folder, and the
// removal of the instance's sockets when a signal ends it.
#pragma once

#include "foundation/text/vstring.h"

namespace Halyard {

// The name, under the messages folder, of the channel through which the
// instances of one configuration folder hand command lines over: the same
// for every spelling of the folder, a short digest of its real path.
VString HandOverChannelName(const VString& configFolder);

// The socket at `path` is removed when SIGTERM, SIGINT or SIGHUP ends the
// program (each signal then ends it as before); a signal a handler was
// already set for is left alone. Up to a few paths are kept.
void RemoveOnEndingSignal(const VString& path);

}  // namespace Halyard
