// The SSH2 configuration interfaces live with the connection front end,
// which reads them below this library.
#pragma once

#include "connection/config/ssh2_config_interfaces.h"
