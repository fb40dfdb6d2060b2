// The View menu's connect bar and transparency toggles as the window
// applies them at construction and on each activation.
#pragma once

namespace Halyard {

class MainFrameWindow;

// "Alpha Transparency" with the active or the inactive alpha (0 to 255).
void ApplyWindowTransparency(MainFrameWindow* window);
// The toggles' first states from the options, and the transparency's
// follow-up on activation.
void InstallViewToggles(MainFrameWindow* window);

}  // namespace Halyard
