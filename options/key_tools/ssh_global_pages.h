// Puts the host keys page and the global public-key page into the SSH
// module's page table, on the process-wide SSH2 settings.
#pragma once

namespace SSH2 {

void InstallSshGlobalPageFactories();

}  // namespace SSH2
