// The graphical programs' forms for the login questions, installed at
// start-up with the protocols' windows.
#pragma once

// Installs the one process-wide set of login dialogs, and the active window
// as the parent of the prompts that are given none.
void InstallLoginDialogForms();
