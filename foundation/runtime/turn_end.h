// Writes that one pass of a thread's event loop would make piece by piece
// (an SSH connection's packets, the console tool's report lines) are made
// once, when the pass ends: the loop calls back before it waits and when it
// wakes for its next pass, and a console prompt ends the pass before it
// stops the thread.
//
//   if (!WriteAtTurnEnd(this))   // no event loop runs on this thread
//       WriteNow();
//
// A writer that hands its bytes to another writer (a channel's gathered
// packets to its connection's buffer) asks for the earlier phase, so that
// they share that writer's one write.
#pragma once

#include "foundation/base/unknown.h"

class ITurnEndWriter : public IUnknown {
public:
    // On the thread that asked, once per WriteAtTurnEnd that returned true.
    virtual void OnTurnEnd() = 0;
};

// The order of a pass end's writers: each phase's are called before the next's.
enum class TurnEndPhase {
    kBeforeWrites,  // feeds the writers below
    kWrites,        // writes to the wire or the console
};

// True when the calling thread is inside its running event loop: `writer` is
// held and called when the pass ends (once, however often it asks in the
// pass). False when no loop runs here, or the pass's end has reached
// `phase`: write now. While an ending pass calls an earlier phase, a later
// one it will reach is held for it, loop or not.
bool WriteAtTurnEnd(ITurnEndWriter* writer, TurnEndPhase phase = TurnEndPhase::kWrites);

// Ends the calling thread's pass at once: every writer held for phases up
// to `last` is called, phase by phase; later ones stay held.
void EndTurnNow(TurnEndPhase last = TurnEndPhase::kWrites);
