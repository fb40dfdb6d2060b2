// One 3270 presentation space: its positions with their field and
// character attributes, the buffer address the host writes at, the cursor,
// and the editing the keyboard does inside fields.
#pragma once

#include <cstdint>
#include <vector>

namespace Halyard {

struct Tn3270FieldAttributes {
    bool modified = false;
    bool protect = false;
    bool numeric = false;
    bool displayed = true;
    bool intensified = false;

    // From a field attribute byte.
    static Tn3270FieldAttributes Decode(uint8_t byte);
};

struct Tn3270CharAttributes {
    bool blink = false;
    bool reverse = false;
    bool underscore = false;
    int16_t foreground = -1;
    int16_t background = -1;
};

struct Tn3270AttributeSet {
    Tn3270FieldAttributes field;
    Tn3270CharAttributes chars;
};

struct Tn3270Position {
    uint8_t character = 0;       // EBCDIC; the attribute byte at an attribute position; 0 a null
    bool isAttribute = false;
    bool usesCharAttributes = false;
    Tn3270AttributeSet first;    // what the position inherits from its field
    Tn3270AttributeSet second;   // what the host gave the character itself

    const Tn3270AttributeSet& Shown() const { return usesCharAttributes ? second : first; }
};

class Tn3270Buffer {
public:
    Tn3270Buffer(uint32_t rows, uint32_t columns);

    uint32_t Rows() const { return rows_; }
    uint32_t Columns() const { return columns_; }
    uint32_t Size() const { return size_; }
    bool IsFormatted() const { return formatted_; }

    void Clear();
    // Clamped to size - 1.
    void SetBufferAddress(uint32_t address);
    uint32_t GetBufferAddress() const { return address_; }
    // Ignored unless below size.
    void SetCursor(uint32_t address);
    uint32_t GetCursor() const { return cursor_; }
    // By delta positions, wrapping at both ends.
    void MoveCursor(int delta);

    const Tn3270Position& At(uint32_t p) const { return positions_[p]; }
    uint8_t GetChar(uint32_t p) const { return positions_[p].character; }
    bool IsAttributePosition(uint32_t p) const { return p < size_ && positions_[p].isAttribute; }
    bool IsProtected(uint32_t p) const { return positions_[p].Shown().field.protect; }
    bool IsModified(uint32_t p) const { return positions_[p].first.field.modified; }
    bool IsDisplayed(uint32_t p) const { return positions_[p].Shown().field.displayed; }
    bool IsIntensified(uint32_t p) const { return positions_[p].Shown().field.intensified; }
    bool IsBlink(uint32_t p) const { return positions_[p].Shown().chars.blink; }
    bool IsReverse(uint32_t p) const { return positions_[p].Shown().chars.reverse; }
    bool IsUnderscore(uint32_t p) const { return positions_[p].Shown().chars.underscore; }
    int16_t GetForeground(uint32_t p) const { return positions_[p].Shown().chars.foreground; }
    int16_t GetBackground(uint32_t p) const { return positions_[p].Shown().chars.background; }

    // --- what the host writes, at the buffer address ---
    void ResetModified();
    void WriteChar(uint8_t byte, const Tn3270AttributeSet& attributes, bool perCharacter);
    void StartField(uint8_t byte, const Tn3270AttributeSet& attributes);
    void ModifyField(const Tn3270AttributeSet& attributes);
    void NullPosition(uint32_t p);
    void EraseAllUnprotected();

    // --- the keyboard, at the cursor; *end is one past the last position changed ---
    void TypeChar(uint8_t byte, bool insert, uint32_t* end);
    void DeleteChar(uint32_t* end);
    void EraseEOF(uint32_t* end);
    void EraseInput();
    void Tab();
    void BackTab();
    void NewLine();

    // The position before p, wrapping before position 0.
    uint32_t Before(uint32_t p) const { return p == 0 ? size_ - 1 : p - 1; }
    uint32_t After(uint32_t p) const { return p + 1 >= size_ ? 0 : p + 1; }
    // The first unprotected attribute position from `start` in `step`
    // direction (wrapping, the whole buffer once); false when none.
    bool FindUnprotectedField(uint32_t start, int step, uint32_t* found) const;

private:
    void SetAttributesAt(uint32_t p, const Tn3270AttributeSet& attributes, bool perCharacter);

    uint32_t rows_;
    uint32_t columns_;
    uint32_t size_;
    uint32_t address_ = 0;
    uint32_t cursor_ = 0;
    std::vector<Tn3270Position> positions_;
    bool formatted_ = false;
};

}  // namespace Halyard
