// One key press described as the key maps and the terminal emulation see it:
// a Windows-style virtual-key code, the text, the modifiers and whether the
// key is an extended one. Built on the stack while one event is handled.
#pragma once

#include <cstdint>

#include <QString>

class QKeyEvent;

// Marks a character key below 256 with no table entry, not letter or digit.
const uint32_t kVirtualKeyCharacterMark = 0x80000000u;

class IKeyInfo {
public:
    virtual ~IKeyInfo() = default;
    virtual bool IsValid() const = 0;
    // The toolkit key code itself when the key has no mapping.
    virtual uint32_t GetVirtualKey() const = 0;
    // The first UTF-16 unit of the text, 0 when there is none.
    virtual uint16_t GetCharacter() const = 0;
    virtual bool IsExtendedKey() const = 0;
    virtual bool IsModifierKey() const = 0;
    virtual void ClearModifiers() = 0;
    virtual void SetAlt(bool on) = 0;
    virtual void SetCtrl(bool on) = 0;
    virtual void SetShift(bool on) = 0;
    virtual void SetMeta(bool on) = 0;
    virtual bool IsAlt() const = 0;
    virtual bool IsCtrl() const = 0;
    virtual bool IsShift() const = 0;
    virtual bool IsMeta() const = 0;
    virtual bool IsLetter() const = 0;
    virtual bool IsDigit() const = 0;
    // Ctrl 1, Shift 2, Alt 4, Meta 16.
    virtual uint32_t GetModifierMask() const = 0;
};

class VKeyInfoQt : public IKeyInfo {
public:
    // The modifiers are the application's current ones, not the event's.
    explicit VKeyInfoQt(const QKeyEvent* event);

    bool IsValid() const override { return true; }
    uint32_t GetVirtualKey() const override;
    uint16_t GetCharacter() const override;
    bool IsExtendedKey() const override { return extended_; }
    bool IsModifierKey() const override;
    void ClearModifiers() override;
    void SetAlt(bool on) override { alt_ = on; }
    void SetCtrl(bool on) override { ctrl_ = on; }
    void SetShift(bool on) override { shift_ = on; }
    void SetMeta(bool on) override { meta_ = on; }
    bool IsAlt() const override { return alt_; }
    bool IsCtrl() const override { return ctrl_; }
    bool IsShift() const override { return shift_; }
    bool IsMeta() const override { return meta_; }
    bool IsLetter() const override { return key_ >= 'A' && key_ <= 'Z'; }
    bool IsDigit() const override { return key_ >= '0' && key_ <= '9'; }
    uint32_t GetModifierMask() const override;
    virtual uint32_t GetNativeVirtualKey() const { return nativeVirtualKey_; }

    bool HasText() const { return !text_.isEmpty(); }
    const QString& GetText() const { return text_; }

private:
    void MapKey();

    uint32_t key_;
    int32_t mapped_ = -1;
    uint32_t nativeVirtualKey_ = 0;
    QString text_;
    bool alt_ = false;
    bool ctrl_ = false;
    bool shift_ = false;
    bool meta_ = false;
    bool keypad_ = false;
    bool extended_ = false;
};
