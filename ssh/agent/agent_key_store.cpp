/*
 * Collects an agent's public keys in a queue that a caller walks with MoveNext and GetPublicKey.
 * The constructor connects, OnConnected asks for the list, OnIdentity appends copies and EndOfList
 * marks it complete. When the walk outruns the agent, m_waiting is set, and the next key or the
 * end clears it and tells the sink once.
 */
#include "ssh/agent/agent_key_store.h"

#include "ssh/keys/key_errors.h"
#include "ssh/keys/key_model.h"
#include "ssh/ssh_errors.h"

namespace SSH2 {

namespace {
const uint32_t kStillWaiting = 0xE10C000A;
}

AgentKeyStore::AgentKeyStore(IAgent* agent, bool ssh1) : m_ssh1(ssh1), m_complete(false), m_waiting(false)
{
    m_keys.emplace_back();
    agent->AddRef();
    m_agent = agent;
    // Set before Connect, which can complete inside the call and would otherwise find no sink.
    m_agent->SetSink(this);
    m_agent->Connect();
}

AgentKeyStore::~AgentKeyStore()
{
    if (m_agent) {
        m_agent->SetSink(nullptr);
        m_agent->Disconnect();
    }
}

void AgentKeyStore::SetSink(IAgentSink* sink)
{
    if (sink)
        sink->AddRef();
    m_sink = sink;
}

void AgentKeyStore::Detach()
{
    m_sink.Reset();
    // Moved out first, so m_agent is already empty during Disconnect and the destructor does not
    // repeat the work.
    VUnknownPointer<IAgent> agent(std::move(m_agent));
    if (agent) {
        agent->SetSink(nullptr);
        agent->Disconnect();
    }
}

bool AgentKeyStore::MoveNext()
{
    if (m_keys.empty()) {
        m_error = MakeSshError(kErrNotFound);
        return false;
    }
    m_keys.pop_front();
    if (!m_keys.empty())
        return true;
    if (m_complete) {
        m_error = MakeSshError(kErrNotFound);
        return false;
    }
    // The queue is empty now, so the awaited key lands at its head and is current when the sink
    // hears of it, without another MoveNext.
    m_waiting = true;
    m_error = MakeSshError(kStillWaiting);
    return false;
}

PublicKey* AgentKeyStore::GetPublicKey()
{
    if (m_keys.empty() || !m_keys.front())
        return nullptr;
    return DuplicatePublicKey(m_keys.front().get());
}

void AgentKeyStore::OnConnected(uint32_t status)
{
    if (status == 0) {
        m_complete = false;
        m_agent->RequestIdentities(m_ssh1);
        return;
    }
    EndOfList(status);
}

void AgentKeyStore::OnIdentity(uint32_t status, PublicKey* key)
{
    if (status == 0) {
        if (key)
            m_keys.emplace_back(DuplicatePublicKey(key));
    } else {
        EndOfList(status);
        return;
    }
    if (!m_waiting)
        return;
    m_waiting = false;
    VUnknownPointer<IAgentSink> sink(m_sink);
    if (sink)
        sink->OnIdentity(0, m_keys.empty() ? nullptr : m_keys.front().get());
}

void AgentKeyStore::EndOfList(uint32_t status)
{
    m_complete = true;
    if (status != kAgentEndOfList)
        m_error = MakeSshError(status);
    if (!m_waiting)
        return;
    m_waiting = false;
    VUnknownPointer<IAgentSink> sink(m_sink);
    if (sink)
        sink->OnIdentity(status, nullptr);
}

}  // namespace SSH2
