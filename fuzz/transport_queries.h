// What the owner of a client transport asks it once the server has spoken
// (the connection's properties, a keep-alive, a rekey): the answers come
// from what the server sent.
#pragma once

#include "net/user_context.h"
#include "ssh/transport/transport_interfaces.h"

namespace fuzz {

inline void AskAsOwner(SSH2::ITransport* transport)
{
    VString a, b;
    transport->GetNegotiatedCiphers(&a, &b);
    transport->GetNegotiatedMacs(&a, &b);
    transport->GetNegotiatedCompression(&a, &b);
    transport->GetNegotiatedKex(&a);
    transport->GetNegotiatedHostKeyAlgorithm(&a);
    transport->GetPeerKexList(&a);
    transport->GetPeerHostKeyAlgorithmList(&a);
    transport->GetPeerCipherLists(&a, &b);
    transport->GetPeerMacLists(&a, &b);
    transport->GetPeerCompressionLists(&a, &b);
    transport->GetRemoteIdentification(&a);
    transport->GetRemoteSoftware(&a, &b);
    transport->GetConnectTime();
    transport->GetBytesSent();
    transport->GetBytesReceived();
    transport->GetIdleSeconds();
    VUnknownPointer<IInternetAddress> address;
    transport->GetPeerAddress(address.Receive());
    address.Reset();
    transport->GetLocalAddress(address.Receive());
    if (IUserContext* context = static_cast<IUserContext*>(transport->GetKexUserContext()))
        context->Release();
    transport->SendIgnore(8);
    transport->SendDebug(false, L"fuzz", "en");
    transport->StartRekey();
}

}  // namespace fuzz
