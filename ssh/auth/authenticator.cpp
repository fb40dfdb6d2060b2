/*
 * Holds what authentication methods share: the packet pump, through which log output is found, and
 * in the SSH2 class the authentication service as well. Init supplies both; the log calls all end
 * in LogV.
 */
#include "ssh/auth/authenticator.h"

#include <cstdarg>

#include "foundation/runtime/debug_output.h"
#include "ssh/transport/transport_interfaces.h"
#include "ssh/auth/userauth_service.h"

namespace SSH {

Authenticator::~Authenticator() {}

SSH2::IDebugOutput* Authenticator::GetDebugOutput()
{
    // Asked of the pump on each call. LogV uses the result without releasing it, so callers get no
    // reference to give back.
    return QueryHeldInterface<SSH2::IDebugOutput>(m_pump, SSH2::IID_IDebugOutput);
}

void Authenticator::SetTransport(SSH2::IPacketPump* pump)
{
    m_pump = AddRefPointer(pump);
}

void Authenticator::LogV(int level, const char* format, va_list args)
{
    // If the pump offers no debug output, the message is dropped.
    if (SSH2::IDebugOutput* output = GetDebugOutput())
        output->PrintV(level, format, args);
}

void Authenticator::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(1, format, args);
    va_end(args);
}

void Authenticator::LogAt(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(level, format, args);
    va_end(args);
}

}  // namespace SSH

namespace SSH2 {

// These five ids differ only in their last byte, so a new one needs its own value there.
const IID IID_IAuthenticatorUISource = {0x4b19c7e0, 0x3a52, 0x4f6d, {0x9e, 0x27, 0x61, 0x0c, 0xb4, 0x83, 0x5d, 0x01}};
const IID IID_IPasswordUI = {0x4b19c7e0, 0x3a52, 0x4f6d, {0x9e, 0x27, 0x61, 0x0c, 0xb4, 0x83, 0x5d, 0x02}};
const IID IID_IKeyboardInteractiveUI = {0x4b19c7e0, 0x3a52, 0x4f6d, {0x9e, 0x27, 0x61, 0x0c, 0xb4, 0x83, 0x5d, 0x03}};
const IID IID_IPublicKeyUI = {0x4b19c7e0, 0x3a52, 0x4f6d, {0x9e, 0x27, 0x61, 0x0c, 0xb4, 0x83, 0x5d, 0x04}};
const IID IID_IGssapiUI = {0x4b19c7e0, 0x3a52, 0x4f6d, {0x9e, 0x27, 0x61, 0x0c, 0xb4, 0x83, 0x5d, 0x05}};

Authenticator::~Authenticator() {}

void Authenticator::Init(IPacketPump* pump, AuthenticationService* service)
{
    SetTransport(pump);
    m_service = AddRefPointer(service);
}

// Gives an empty text as long as Init has not supplied a service.
VString Authenticator::GetServerMethods() { return m_service ? m_service->GetServerMethodsText() : VString(); }

}  // namespace SSH2
