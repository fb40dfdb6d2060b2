// The images the file client carries, and its window icon.
#pragma once

// The image bundle of this library; before any icon is read from it.
void RegisterPortageResources();
// The window icon in its four sizes, set for every window of the program.
void SetPortageWindowIcon();
