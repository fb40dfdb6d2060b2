#include "protocols/widgets/port_forward_page_creators.h"

namespace {

PortForwardPageCreators g_creators;

}  // namespace

void SetPortForwardPageCreators(const PortForwardPageCreators& creators) { g_creators = creators; }

const PortForwardPageCreators& GetPortForwardPageCreators() { return g_creators; }
