// A text each program keeps in its memory for its whole life: its process id
// and the GUIDs that name the family and the program. Nothing reads it back.
#pragma once

extern const char kFileClientMarkerId[];   // the middle GUID of each program
extern const char kTerminalClientMarkerId[];
extern const char kConsoleToolMarkerId[];

// Writes "{pid as eight lower-case hex digits}" over the first ten
// characters; the 125-character marker of the program stays in memory.
const char* StampProcessMarker(const char* programId);
