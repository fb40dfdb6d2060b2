// The application's name, the wait cursor and the option-page locks of the
// session-options dialog's modes.
#pragma once

// kOrganizationName, SetApplicationNames and GetApplicationName.
#include "config/model/product_identity.h"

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
