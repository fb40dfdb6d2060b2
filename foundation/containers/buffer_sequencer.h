// Puts buffers completed out of order back into the order in which they
// were issued: each buffer is numbered when its operation starts, inserted
// when it completes, and handed out only when every earlier one has been.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"

class IBuffer;

class VBufferSequencer {
public:
    class BufferDesc {
    public:
        // Holds a reference to the buffer until destroyed.
        explicit BufferDesc(IBuffer* buffer);
        virtual ~BufferDesc();
        BufferDesc(const BufferDesc&) = delete;
        BufferDesc& operator=(const BufferDesc&) = delete;

        uint64_t GetSequence() const { return m_sequence; }
        IBuffer* GetBuffer() const { return m_buffer.Get(); }
        uint32_t GetStatus() const { return m_status; }
        void SetStatus(uint32_t status) { m_status = status; }

    private:
        friend class VBufferSequencer;
        uint64_t m_sequence;
        VUnknownPointer<IBuffer> m_buffer;
        uint32_t m_status;      // result of the operation that filled the buffer
        BufferDesc* m_next;
    };

    VBufferSequencer();
    // Deletes every node still linked.
    virtual ~VBufferSequencer();
    VBufferSequencer(const VBufferSequencer&) = delete;
    VBufferSequencer& operator=(const VBufferSequencer&) = delete;

    // Gives the node the next number and returns it.
    uint64_t AssignSequence(BufferDesc* desc);
    // Takes ownership; the list stays in ascending order of number.
    void Insert(BufferDesc* desc);
    // The node with the expected number, now the caller's; null while it
    // is still outstanding.
    BufferDesc* PopNext();
    bool IsNextReady() const;

private:
    BufferDesc* m_head;
    uint64_t m_nextNumber;
    uint64_t m_expectedNumber;
};
