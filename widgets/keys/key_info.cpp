#include "widgets/keys/key_info.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <iterator>

namespace {

const uint32_t kKeypad = 0x20000000u;
const uint32_t kExtended = 0x02000000u;

struct KeyMapping {
    uint32_t key;       // toolkit key, with kKeypad for keypad keys
    uint32_t virtualKey;  // with kExtended for extended keys
};

// Sorted by key (unsigned), for the binary search.
const KeyMapping kKeyTable[] = {
    {0x20, 0x20},
    {0x01000000, 0x1B}, {0x01000001, 0x09}, {0x01000002, 0x09}, {0x01000003, 0x08},
    {0x01000004, 0x0D}, {0x01000006, 0x2D | kExtended}, {0x01000007, 0x2E | kExtended},
    {0x01000008, 0x13}, {0x01000009, 0x2C},
    {0x01000010, 0x24 | kExtended}, {0x01000011, 0x23 | kExtended}, {0x01000012, 0x25 | kExtended},
    {0x01000013, 0x26 | kExtended}, {0x01000014, 0x27 | kExtended}, {0x01000015, 0x28 | kExtended},
    {0x01000016, 0x21 | kExtended}, {0x01000017, 0x22 | kExtended},
    {0x01000020, 0x10}, {0x01000021, 0x11}, {0x01000022, 0x5B}, {0x01000023, 0x12},
    {0x01000024, 0x14}, {0x01000025, 0x90}, {0x01000026, 0x91},
    {0x01000030, 0x70}, {0x01000031, 0x71}, {0x01000032, 0x72}, {0x01000033, 0x73},
    {0x01000034, 0x74}, {0x01000035, 0x75}, {0x01000036, 0x76}, {0x01000037, 0x77},
    {0x01000038, 0x78}, {0x01000039, 0x79}, {0x0100003A, 0x7A}, {0x0100003B, 0x7B},
    {0x0100003C, 0x7C}, {0x0100003D, 0x7D}, {0x0100003E, 0x7E}, {0x0100003F, 0x7F},
    {0x01000040, 0x80}, {0x01000041, 0x81}, {0x01000042, 0x82}, {0x01000043, 0x83},
    {0x01000044, 0x84}, {0x01000045, 0x85}, {0x01000046, 0x86}, {0x01000047, 0x87},
    {0x01000055, 0x5D}, {0x01000058, 0x2F},
    {0x01010000, 0x29}, {0x01020001, 0x03}, {0x01020002, 0x2A}, {0x01020003, 0x2B},
    {0x2000002A, 0x6A}, {0x2000002B, 0x6B}, {0x2000002C, 0x6C}, {0x2000002D, 0x6D},
    {0x2000002E, 0x6E}, {0x2000002F, 0x6F | kExtended},
    {0x20000030, 0x60}, {0x20000031, 0x61}, {0x20000032, 0x62}, {0x20000033, 0x63},
    {0x20000034, 0x64}, {0x20000035, 0x65}, {0x20000036, 0x66}, {0x20000037, 0x67},
    {0x20000038, 0x68}, {0x20000039, 0x69},
    {0x21000005, 0x0D | kExtended}, {0x21000006, 0x2D}, {0x21000007, 0x2E}, {0x2100000B, 0x0C},
    {0x21000010, 0x24}, {0x21000011, 0x23}, {0x21000012, 0x25}, {0x21000013, 0x26},
    {0x21000014, 0x27}, {0x21000015, 0x28}, {0x21000016, 0x21}, {0x21000017, 0x22},
    {0x21000025, 0x90 | kExtended},
};

static_assert(std::size(kKeyTable) == 84, "the key table has 84 entries");

}  // namespace

VKeyInfoQt::VKeyInfoQt(const QKeyEvent* event) : key_((uint32_t)event->key()), text_(event->text())
{
    Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    alt_ = modifiers.testFlag(Qt::AltModifier);
    ctrl_ = modifiers.testFlag(Qt::ControlModifier);
    shift_ = modifiers.testFlag(Qt::ShiftModifier);
    meta_ = modifiers.testFlag(Qt::MetaModifier);
    keypad_ = modifiers.testFlag(Qt::KeypadModifier);
    MapKey();
    nativeVirtualKey_ = event->nativeVirtualKey();
    if (ctrl_ && key_ >= 64 && key_ <= 95)
        text_ = QString(QChar((ushort)(key_ - 64)));
}

void VKeyInfoQt::MapKey()
{
    uint32_t search = key_ | (keypad_ ? kKeypad : 0);
    const KeyMapping* end = std::end(kKeyTable);
    const KeyMapping* hit = std::lower_bound(std::begin(kKeyTable), end, search,
                                             [](const KeyMapping& m, uint32_t k) { return m.key < k; });
    if (hit != end && hit->key == search) {
        extended_ = (hit->virtualKey & kExtended) != 0;
        mapped_ = (int32_t)(hit->virtualKey & ~kExtended);
        return;
    }
    if (key_ < 256 && !IsLetter() && !IsDigit())
        mapped_ = (int32_t)(key_ | kVirtualKeyCharacterMark);
}

uint32_t VKeyInfoQt::GetVirtualKey() const
{
    return mapped_ == -1 ? key_ : (uint32_t)mapped_;
}

uint16_t VKeyInfoQt::GetCharacter() const
{
    return text_.isEmpty() ? 0 : text_.at(0).unicode();
}

bool VKeyInfoQt::IsModifierKey() const
{
    return key_ >= Qt::Key_Shift && key_ <= Qt::Key_Alt;
}

void VKeyInfoQt::ClearModifiers()
{
    alt_ = ctrl_ = shift_ = meta_ = false;
}

uint32_t VKeyInfoQt::GetModifierMask() const
{
    return (ctrl_ ? 1u : 0u) | (shift_ ? 2u : 0u) | (alt_ ? 4u : 0u) | (meta_ ? 16u : 0u);
}
