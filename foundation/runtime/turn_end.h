// Writes that one pass of a thread's event loop would make piece by piece
// (an SSH connection's packets, the console tool's report lines) are made
// once, when the pass ends: the loop calls back before it waits and when it
// wakes for its next pass, and a console prompt ends the pass before it
// stops the thread.
//
//   if (!WriteAtTurnEnd(this))   // no event loop runs on this thread
//       WriteNow();
#pragma once

#include "foundation/base/unknown.h"

class ITurnEndWriter : public IUnknown {
public:
    // On the thread that asked, once per WriteAtTurnEnd that returned true.
    virtual void OnTurnEnd() = 0;
};

// True when the calling thread is inside its running event loop: `writer` is
// held and called when the pass ends (once, however often it asks in the
// pass). False when no loop runs here, or the pass is ending: write now.
bool WriteAtTurnEnd(ITurnEndWriter* writer);

// Ends the calling thread's pass at once: every writer held is called.
void EndTurnNow();
