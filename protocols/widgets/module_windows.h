// The protocols' windows: the editors, option pages and wizard pages of a
// module's entry, and the host-name prompt. The graphical programs install
// them at start-up, before their modules are loaded; the console tool never
// does, so none of these windows is linked into it.
#pragma once

struct ProtocolModuleEntry;

// Fills the window hooks of a registered entry by its protocol name; an
// unknown name is left without windows.
void FillProtocolWindows(ProtocolModuleEntry& entry);

// Hands FillProtocolWindows to the module table, the host-name prompt to
// the connection hooks (a prompt already installed stays), and installs the
// login dialogs.
void InstallProtocolWindows();
