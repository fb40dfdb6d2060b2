// Installs the SSH2 connection page, its advanced page and the connection
// panels into the page sets of the protocol library.
#pragma once

void InstallSSH2OptionPages();
