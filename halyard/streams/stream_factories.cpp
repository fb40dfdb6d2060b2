/*
 * Maps a protocol's name to a function that makes its stream, from a fixed table searched in
 * order. InstallStreamFactories registers the search, so the table is consulted only when a lookup
 * is made.
 */
#include "halyard/streams/stream_factories.h"

#include <cstring>

#include "halyard/ssh/ssh_stream.h"
#include "halyard/streams/direct_serial_stream.h"
#include "halyard/streams/local_stream.h"
#include "halyard/streams/socket_stream.h"
#include "halyard/streams/telnet_stream.h"
#include "protocols/modules/module_table.h"

namespace Halyard {

namespace {

template <class S>
TermStream* Create(ITermSession* owner)
{
    return new S(owner);
}

struct Factory {
    const char* protocolName;
    CreateStreamFn create;
};
const Factory kFactories[] = {
    {"Telnet", &Create<TelnetStream>},
    {"Raw", &Create<RawStream>},
    {"Serial", &Create<DirectSerialStream>},
    {"Local Shell", &Create<LocalStream>},
    // SSH1 sessions run on the same stream; its configuration says which.
    {"SSH2", &Create<SSHStream>},
    {"SSH1", &Create<SSHStream>},
};

}  // namespace

CreateStreamFn FindStreamFactory(const char* protocolName)
{
    // The match is exact and minds case: "Raw" is found, "raw" is not. A null name matches nothing
    // and gives null.
    for (const Factory& factory : kFactories)
        if (protocolName && strcmp(factory.protocolName, protocolName) == 0)
            return factory.create;
    return nullptr;
}

void InstallStreamFactories()
{
    SetStreamFactoryLookup(&FindStreamFactory);
}

}  // namespace Halyard
