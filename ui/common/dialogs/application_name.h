// The application's name, the wait cursor and the option-page locks of the
// session-options dialog's modes.
#pragma once

// The organisation name in the toolkit's settings of every program.
extern const char kOrganizationName[];   // "Tarnwick"

// Sets the toolkit's application name (the program's) and the organisation
// name; programs call it before the start-up helpers run.
void SetApplicationNames(const char* programName);

// The toolkit application name as UTF-8, read once on the first call.
const char* GetApplicationName();

// Nest with the toolkit's override-cursor stack.
void BeginWaitCursor();
void EndWaitCursor();
// The wait cursor for a scope.
struct WaitCursor {
    WaitCursor() { BeginWaitCursor(); }
    ~WaitCursor() { EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Connection fields are shown disabled (modes 1 and 2).
bool IsConnectionInfoLockedMode(int mode);
// Host and protocol fields are shown disabled (modes 1 to 4).
bool IsHostInfoLockedMode(int mode);
