#include "foundation/containers/buffer_sequencer.h"

#include "foundation/containers/buffer.h"

VBufferSequencer::BufferDesc::BufferDesc(IBuffer* buffer)
    : m_sequence(0), m_buffer(AddRefPointer(buffer)), m_status(0), m_next(nullptr)
{
}

VBufferSequencer::BufferDesc::~BufferDesc() = default;

VBufferSequencer::VBufferSequencer() : m_head(nullptr), m_nextNumber(0), m_expectedNumber(0) {}

VBufferSequencer::~VBufferSequencer()
{
    while (m_head) {
        BufferDesc* next = m_head->m_next;
        delete m_head;
        m_head = next;
    }
}

uint64_t VBufferSequencer::AssignSequence(BufferDesc* desc)
{
    desc->m_sequence = m_nextNumber++;
    return desc->m_sequence;
}

void VBufferSequencer::Insert(BufferDesc* desc)
{
    BufferDesc** link = &m_head;
    while (*link && (*link)->m_sequence <= desc->m_sequence)
        link = &(*link)->m_next;
    desc->m_next = *link;
    *link = desc;
}

VBufferSequencer::BufferDesc* VBufferSequencer::PopNext()
{
    if (!IsNextReady())
        return nullptr;
    BufferDesc* desc = m_head;
    m_head = desc->m_next;
    desc->m_next = nullptr;
    ++m_expectedNumber;
    return desc;
}

bool VBufferSequencer::IsNextReady() const
{
    return m_head && m_head->m_sequence == m_expectedNumber;
}
