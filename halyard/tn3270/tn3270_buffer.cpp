/*
 * Keeps the 3270 positions in one flat ring and carries out host writes and key edits on it. A
 * field has no object of its own: it runs from an attribute position up to the next one, and every
 * position holds a copy of its field's attributes in `first`. StartField, ModifyField and
 * WriteChar keep those copies in step as attribute positions appear, change or go. These three
 * work at address_ and leave it where it is, so the caller advances it, while the key edits work
 * at cursor_.
 */
#include "halyard/tn3270/tn3270_buffer.h"

#include <algorithm>

namespace Halyard {

Tn3270FieldAttributes Tn3270FieldAttributes::Decode(uint8_t byte)
{
    Tn3270FieldAttributes field;
    field.modified = byte & 0x01;
    field.protect = byte & 0x20;
    field.numeric = byte & 0x10;
    // The two display bits are read as one value: 0x0C hides the field, 0x08 intensifies it, 0x00
    // and 0x04 show it normally. A byte of 0x2C gives a protected, hidden field.
    field.displayed = (byte & 0x0C) != 0x0C;
    field.intensified = (byte & 0x0C) == 0x08;
    return field;
}

Tn3270Buffer::Tn3270Buffer(uint32_t rows, uint32_t columns)
    : rows_(std::max(1u, rows)), columns_(std::max(1u, columns)), size_(rows_ * columns_), positions_(size_)
{
}

void Tn3270Buffer::Clear()
{
    std::fill(positions_.begin(), positions_.end(), Tn3270Position());
    address_ = cursor_ = 0;
    formatted_ = false;
}

void Tn3270Buffer::SetBufferAddress(uint32_t address) { address_ = std::min(address, size_ - 1); }

void Tn3270Buffer::SetCursor(uint32_t address)
{
    if (address < size_)
        cursor_ = address;
}

void Tn3270Buffer::MoveCursor(int delta)
{
    // Computed signed in 64 bits; the remainder keeps the sign of a backward move, so size_ is
    // added back. With 1920 positions, cursor 0 and delta -1 give -1, then 1919.
    int64_t at = (int64_t(cursor_) + delta) % int64_t(size_);
    cursor_ = uint32_t(at < 0 ? at + size_ : at);
}

void Tn3270Buffer::ResetModified()
{
    for (Tn3270Position& position : positions_)
        position.first.field.modified = false;
}

void Tn3270Buffer::SetAttributesAt(uint32_t p, const Tn3270AttributeSet& attributes, bool perCharacter)
{
    Tn3270Position& position = positions_[p];
    position.second = attributes;
    if (!perCharacter)
        position.first = attributes;
    position.usesCharAttributes = perCharacter;
}

void Tn3270Buffer::WriteChar(uint8_t byte, const Tn3270AttributeSet& attributes, bool perCharacter)
{
    uint32_t p = address_;
    if (positions_[p].isAttribute) {
        // The field ends here: its positions join the field before it.
        positions_[p].isAttribute = false;
        // A copy, because with no other attribute position left the walk comes round and rewrites
        // this very position.
        const Tn3270Position before = positions_[Before(p)];
        uint32_t q = p;
        for (uint32_t n = 0; n < size_; ++n, q = After(q)) {
            if (n > 0 && positions_[q].isAttribute)
                break;
            positions_[q].first = before.first;
            positions_[q].second = before.second;
        }
    }
    positions_[p].character = byte;
    SetAttributesAt(p, attributes, perCharacter);
}

void Tn3270Buffer::StartField(uint8_t byte, const Tn3270AttributeSet& attributes)
{
    formatted_ = true;
    // WriteChar goes first because it turns an old attribute position back into an ordinary one;
    // the flag is set again after it.
    WriteChar(byte, attributes, false);
    uint32_t p = address_;
    positions_[p].isAttribute = true;
    positions_[p].first.field.modified = false;
    uint32_t q = After(p);
    for (uint32_t n = 1; n < size_ && !positions_[q].isAttribute; ++n, q = After(q))
        positions_[q].first = positions_[q].second = attributes;
}

void Tn3270Buffer::ModifyField(const Tn3270AttributeSet& attributes)
{
    uint32_t p = address_;
    if (!positions_[p].isAttribute)
        return;
    // `second` is left alone, so a character with its own attributes goes on showing them.
    positions_[p].first = attributes;
    uint32_t q = After(p);
    for (uint32_t n = 1; n < size_ && !positions_[q].isAttribute; ++n, q = After(q))
        positions_[q].first = attributes;
}

void Tn3270Buffer::NullPosition(uint32_t p)
{
    Tn3270Position& position = positions_[p];
    position.character = 0;
    position.usesCharAttributes = false;
    position.second = position.first;
}

void Tn3270Buffer::EraseAllUnprotected()
{
    bool found = false;
    for (uint32_t p = 0; p < size_; ++p) {
        if (positions_[p].isAttribute || IsProtected(p))
            continue;
        NullPosition(p);
        positions_[p].first.field.modified = positions_[p].second.field.modified = false;
        if (!found)
            cursor_ = p;
        found = true;
    }
    if (!found)
        cursor_ = 0;
}

bool Tn3270Buffer::FindUnprotectedField(uint32_t start, int step, uint32_t* found) const
{
    uint32_t p = start % size_;
    for (uint32_t n = 0; n < size_; ++n) {
        // An attribute in the last position is passed over: callers put the cursor at p + 1, which
        // would lie outside the buffer.
        if (positions_[p].isAttribute && !IsProtected(p) && p + 1 < size_) {
            *found = p;
            return true;
        }
        p = step > 0 ? After(p) : Before(p);
    }
    return false;
}

void Tn3270Buffer::TypeChar(uint8_t byte, bool insert, uint32_t* end)
{
    uint32_t p = cursor_;
    *end = p;
    if (positions_[p].isAttribute || IsProtected(p))
        return;
    if (insert) {
        uint32_t null = p;
        // Insertion needs a null between the cursor and the field's end to absorb the shift.
        // Without one the key changes nothing and *end stays at the cursor.
        while (null < size_ && !positions_[null].isAttribute && positions_[null].character != 0)
            ++null;
        if (null >= size_ || positions_[null].isAttribute)
            return;
        // Runs backwards from the null so that each position is copied before it is overwritten.
        // Typing X on the A of A, B, null gives X, A, B.
        for (uint32_t q = null; q > p; --q) {
            positions_[q] = positions_[q - 1];
            positions_[q].first.field.modified = true;
        }
        *end = null + 1;
    }
    positions_[p].character = byte;
    positions_[p].first.field.modified = true;
    *end = std::max(*end, p + 1);
    cursor_ = After(p);
    if (positions_[cursor_].isAttribute)
        Tab();
}

void Tn3270Buffer::DeleteChar(uint32_t* end)
{
    uint32_t p = cursor_;
    *end = p;
    if (positions_[p].isAttribute || IsProtected(p) || positions_[p].character == 0)
        return;
    for (; p + 1 < size_; ++p) {
        const Tn3270Position& next = positions_[p + 1];
        // The text closes up as far as the first null, attribute or protected position. Unlike
        // insertion, this moves characters alone and attributes stay put.
        if (next.character == 0 || next.isAttribute || IsProtected(p + 1))
            break;
        positions_[p].character = next.character;
        positions_[p].first.field.modified = true;
    }
    positions_[p].character = 0;
    positions_[p].first.field.modified = true;
    *end = p + 1;
}

void Tn3270Buffer::EraseEOF(uint32_t* end)
{
    uint32_t p = cursor_;
    *end = p;
    if (positions_[p].isAttribute || IsProtected(p))
        return;
    for (; p < size_ && !positions_[p].isAttribute && !IsProtected(p); ++p) {
        positions_[p].character = 0;
        positions_[p].first.field.modified = false;
    }
    *end = p;
}

void Tn3270Buffer::EraseInput()
{
    for (uint32_t p = 0; p < size_; ++p) {
        if (positions_[p].isAttribute || IsProtected(p))
            continue;
        positions_[p].character = 0;
        positions_[p].first.field.modified = false;
    }
    uint32_t field = 0;
    if (FindUnprotectedField(0, 1, &field))
        cursor_ = field + 1;
}

void Tn3270Buffer::Tab()
{
    uint32_t field = 0;
    if (FindUnprotectedField(cursor_, 1, &field))
        cursor_ = field + 1;
}

void Tn3270Buffer::BackTab()
{
    uint32_t field = 0;
    // Two steps back, so that a cursor on a field's first position leaves that field. With an
    // attribute at 10, cursor 12 searches from 10 and lands on 11, while cursor 11 searches from
    // 9.
    if (FindUnprotectedField(Before(Before(cursor_)), -1, &field))
        cursor_ = field + 1;
}

void Tn3270Buffer::NewLine()
{
    uint32_t row = cursor_ / columns_ + 1;
    uint32_t field = 0;
    if (FindUnprotectedField(row >= rows_ ? 0 : row * columns_, 1, &field))
        cursor_ = field + 1;
}

}  // namespace Halyard
