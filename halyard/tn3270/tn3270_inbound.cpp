// Host records into the presentation buffer, and the buffer onto the screen.
#include <algorithm>

#include "halyard/tn3270/tn3270_codes.h"
#include "halyard/tn3270/tn3270_emulator.h"

namespace Halyard {

namespace {

// Structured-field writes have no entry here, because ProcessData picks them out by the first byte
// of the record.
enum class Command { Write, EraseWrite, EraseWriteAlternate, ReadBuffer, ReadModified, ReadModifiedAll, EraseAllUnprotected, Other };

Command Classify(uint8_t code)
{
    switch (code) {
    case 0x01: case 0xF1: case 0x31: return Command::Write;
    case 0x05: case 0xF5: case 0x35: return Command::EraseWrite;
    case 0x0D: case 0x7E: case 0x3D: return Command::EraseWriteAlternate;
    case 0x02: case 0xF2: case 0x32: return Command::ReadBuffer;
    case 0x06: case 0xF6: case 0x36: return Command::ReadModified;
    case 0x6E: case 0x3E: return Command::ReadModifiedAll;
    case 0x0F: case 0x6F: case 0x3F: return Command::EraseAllUnprotected;
    default: return Command::Other;
    }
}

const uint8_t kWccReset = 0x40;
const uint8_t kWccAlarm = 0x04;
const uint8_t kWccRestore = 0x02;
const uint8_t kWccResetModified = 0x01;

// Where the record that failed at `at` ends: after its end-of-record mark,
// or at the end of the data.
size_t RecordEnd(const uint8_t* data, size_t end, size_t at)
{
    // `i + 1 < end` keeps the two-byte look-ahead inside the data. The result lies past the mark,
    // so ProcessData resumes on the first byte of the next record.
    for (size_t i = at; i + 1 < end; ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xEF)
            return i + 2;
    return end;
}

}  // namespace

Tn3270Emulator::Tn3270Emulator(TermScreen* screen, ITermSessionSite* site, const EmulatorOptions& options)
    : TerminalEmulator(screen, site, options),
      screen_(screen),
      site_(site),
      default_(new Tn3270Buffer(24, 80)),
      alternate_(new Tn3270Buffer(uint32_t(std::max(1, screen->GetRows())), uint32_t(std::max(1, screen->GetColumns())))),
      current_(default_.get()),
      ignoreEscape_(options.waitIgnoresColor)
{
}

Tn3270Emulator::~Tn3270Emulator() = default;

// Unlocks the keyboard and leaves insert mode; both buffers, their cursors and the AID state stay
// as they are.
void Tn3270Emulator::Reset()
{
    locked_ = false;
    insert_ = false;
}

void Tn3270Emulator::ProcessData(DataReader& reader)
{
    // Returns before the reader is touched, so nothing is skipped or committed while output is
    // suspended.
    if (site_->IsOutputSuspended())
        return;
    size_t length = 0;
    const uint8_t* data = reader.Rest(&length);
    if (length == 0)
        return;
    if (site_->IsRawLogOpen())
        Trace("[RECV]", data, length);
    Input in{data, length, 0};
    while (!in.AtEnd()) {
        // 0x11 means a structured-field record just as the first byte; further on, Order takes the
        // same value as Set Buffer Address.
        bool ok = data[in.at] == 0xF3 || data[in.at] == 0x11 ? StructuredFieldRecord(in) : CommandRecord(in, false);
        // A record that fails is dropped to its end; the buffer keeps what
        // it wrote, and the records after it are still read.
        if (!ok)
            in.at = RecordEnd(data, length, in.at);
    }
    reader.Skip(length);
    reader.Commit();
}

// Runs the command, then the orders after it, then the alarm and restore bits of the WCC. The
// redraw comes last and also after a failure, because orders before the bad one have already
// changed the buffer.
bool Tn3270Emulator::CommandRecord(Input& in, bool inStructuredField)
{
    uint8_t code = 0;
    if (!in.Read(&code))
        return false;
    Command command = Classify(code);
    // Stays 0 for a command without a WCC, so the alarm and restore tests below do nothing for it.
    uint8_t wcc = 0;
    bool hasWcc = command == Command::Write || command == Command::EraseWrite || command == Command::EraseWriteAlternate;
    if (hasWcc && !in.Read(&wcc))
        return false;
    switch (command) {
    case Command::Write:
        if (wcc & kWccReset)
            partitionKind_ = 0;
        if (wcc & kWccResetModified)
            current_->ResetModified();
        break;
    case Command::EraseWrite:
        EraseWrite(default_.get(), wcc);
        break;
    case Command::EraseWriteAlternate:
        EraseWrite(alternate_.get(), wcc);
        break;
    case Command::ReadBuffer:
        aid_ = Tn3270::kAidNone;
        SendReadBuffer();
        break;
    case Command::ReadModified:
    case Command::ReadModifiedAll:
        SendReadModified(command == Command::ReadModifiedAll);
        break;
    case Command::EraseAllUnprotected:
        aid_ = Tn3270::kAidNone;
        locked_ = false;
        current_->EraseAllUnprotected();
        break;
    case Command::Other:
        break;
    }
    bool ok = true;
    // Read commands come through here too, since Orders is also what consumes the end-of-record
    // mark.
    if (!(inStructuredField && in.AtEnd()))
        ok = Orders(in);
    if (ok && (wcc & kWccAlarm))
        site_->Bell();
    // Comes after the orders, so a Write that fails midway leaves the keyboard lock as it was.
    if (ok && (wcc & kWccRestore)) {
        aid_ = Tn3270::kAidNone;
        replyState_ = partitionKind_ = 0;
        locked_ = false;
    }
    RefreshAll();
    return ok;
}

void Tn3270Emulator::EraseWrite(Tn3270Buffer* buffer, uint8_t wcc)
{
    // Switched first, so that the clearing and the orders that follow act on the chosen buffer.
    // The other buffer keeps its contents.
    current_ = buffer;
    if (wcc & kWccReset)
        replyState_ = partitionKind_ = 0;
    if (wcc & kWccResetModified)
        current_->ResetModified();
    current_->Clear();
    screen_->ClearScreen();
}

bool Tn3270Emulator::Orders(Input& in)
{
    // Attributes start from their defaults in each call, while lastWasData_ is a member and
    // carries over.
    Current current;
    while (!in.AtEnd()) {
        // Tested before a byte is taken, as the mark's 0xFF would otherwise reach Order and be
        // written as data.
        if (in.AtRecordEnd()) {
            in.at += 2;
            return true;
        }
        uint8_t order = 0;
        in.Read(&order);
        if (!Order(order, in, current))
            return false;
    }
    return true;
}

bool Tn3270Emulator::ReadStopAddress(Input& in, uint32_t* stop)
{
    uint8_t b1 = 0, b2 = 0;
    // The range check keeps the erase loop finite: it runs until p equals the stop, and p wraps
    // before reaching Size(). In a 24x80 buffer 1919 passes and 1920 fails.
    return in.Read(&b1) && in.Read(&b2) && Tn3270::DecodeAddress(b1, b2, stop) && *stop < current_->Size();
}

// Carries out one order. False means that operands are missing or invalid, and the rest of the
// record is then dropped. Bytes that are no order set `data` and are written after the switch.
bool Tn3270Emulator::Order(uint8_t order, Input& in, Current& current)
{
    Tn3270Buffer& buffer = *current_;
    bool data = false;
    switch (order) {
    case 0x11: {   // Set Buffer Address
        uint8_t b1 = 0, b2 = 0;
        uint32_t address = 0;
        if (!in.Read(&b1) || !in.Read(&b2) || !Tn3270::DecodeAddress(b1, b2, &address))
            return false;
        buffer.SetBufferAddress(address);
        // Data after the jump takes on the attributes of the field it lands in. The address is
        // read back from the buffer because it may have been clamped.
        current.attributes = buffer.At(buffer.GetBufferAddress()).first;
        break;
    }
    case 0x13:   // Insert Cursor
        buffer.SetCursor(buffer.GetBufferAddress());
        break;
    case 0x05:   // Program Tab
        ProgramTab(current);
        break;
    case 0x1D: {   // Start Field
        uint8_t byte = 0;
        if (!in.Read(&byte))
            return false;
        current.attributes.chars = Tn3270CharAttributes();
        current.attributes.field = Tn3270FieldAttributes::Decode(byte);
        buffer.StartField(byte, current.attributes);
        // StartField leaves the address on the attribute position, and the field's data belongs
        // after it.
        buffer.SetBufferAddress(buffer.GetBufferAddress() + 1);
        break;
    }
    case 0x29: {   // Start Field Extended
        uint8_t count = 0;
        if (!in.Read(&count))
            return false;
        current.attributes = Tn3270AttributeSet();
        bool started = false;
        for (int i = 0; i < count; ++i) {
            uint8_t type = 0, value = 0;
            if (!in.Read(&type) || !in.Read(&value))
                return false;
            bool fieldGiven = false;
            if (!ApplyPair(type, value, current, &fieldGiven))
                return false;
            if (fieldGiven && !started) {
                buffer.StartField(value, current.attributes);
                buffer.SetBufferAddress(buffer.GetBufferAddress() + 1);
                started = true;
            }
        }
        // Without a 0xC0 pair, or with a count of 0, the field starts with attribute byte 0 and
        // the default field attributes: unprotected and displayed.
        if (!started) {
            buffer.StartField(0, current.attributes);
            buffer.SetBufferAddress(buffer.GetBufferAddress() + 1);
        }
        break;
    }
    case 0x28: {   // Set Attribute
        uint8_t type = 0, value = 0;
        if (!in.Read(&type) || !in.Read(&value))
            return false;
        uint32_t p = buffer.GetBufferAddress();
        // A character written over an attribute position joins the field before it, so the field
        // attributes are taken from there.
        if (buffer.IsAttributePosition(p))
            p = buffer.Before(p);
        current.attributes.field = buffer.At(p).first.field;
        bool fieldGiven = false;
        if (!ApplyPair(type, value, current, &fieldGiven))
            return false;
        // Makes WriteChar store the attributes of the following characters in `second`, leaving
        // the field's own copy alone.
        current.perCharacter = true;
        break;
    }
    case 0x2C: {   // Modify Field
        uint8_t count = 0;
        if (!in.Read(&count))
            return false;
        // Starting from the present attributes lets the pairs change just what they name.
        // ModifyField runs after the last pair is read, so a bad pair leaves the buffer untouched.
        current.attributes = buffer.At(buffer.GetBufferAddress()).first;
        for (int i = 0; i < count; ++i) {
            uint8_t type = 0, value = 0;
            bool fieldGiven = false;
            if (!in.Read(&type) || !in.Read(&value) || !ApplyPair(type, value, current, &fieldGiven))
                return false;
        }
        if (buffer.IsAttributePosition(buffer.GetBufferAddress())) {
            if (count > 0)
                buffer.ModifyField(current.attributes);
            buffer.SetBufferAddress(buffer.GetBufferAddress() + 1);
        }
        break;
    }
    case 0x12: {   // Erase Unprotected to Address
        uint32_t stop = 0;
        if (!ReadStopAddress(in, &stop))
            return false;
        // Field attributes stay: only the characters of unprotected fields go.
        for (uint32_t p = buffer.GetBufferAddress(); p != stop; p = buffer.After(p)) {
            if (buffer.IsAttributePosition(p) || buffer.IsProtected(p))
                continue;
            buffer.NullPosition(p);
        }
        buffer.SetBufferAddress(stop);
        break;
    }
    case 0x3C: {   // Repeat to Address
        uint32_t stop = 0;
        uint8_t byte = 0;
        // 0x08 is the Graphic Escape order and is not accepted as the character to repeat.
        if (!ReadStopAddress(in, &stop) || !in.Read(&byte) || byte == 0x08)
            return false;
        uint32_t p = buffer.GetBufferAddress();
        uint32_t n = 0;
        // The test comes at the end, so a stop equal to the start fills the whole buffer instead
        // of nothing. From 10 to 13 it writes 10, 11 and 12; n caps the loop at one full round.
        do {
            buffer.SetBufferAddress(p);
            buffer.WriteChar(byte, current.attributes, current.perCharacter);
            p = buffer.After(p);
        } while (p != stop && ++n < buffer.Size());
        buffer.SetBufferAddress(stop);
        break;
    }
    case 0x08: {   // Graphic Escape: the next byte is a character
        uint8_t byte = 0;
        if (!in.Read(&byte))
            return false;
        // Passed on as data, so even a byte with the value of an order is written as a character.
        order = byte;
        data = true;
        break;
    }
    case 0xFF: {
        // A byte after 0xFF that does not end the record is dropped.
        uint8_t dropped = 0;
        // The 0xFF itself is still written, so the pair 0xFF 0xFF, telnet's form of a literal
        // 0xFF, gives one character.
        in.Read(&dropped);
        data = true;
        break;
    }
    default:
        data = true;
        break;
    }
    if (data) {
        buffer.WriteChar(order, current.attributes, current.perCharacter);
        buffer.SetBufferAddress(buffer.GetBufferAddress() + 1);
    }
    // Set after the switch, so that ProgramTab sees whether the order before it was data.
    lastWasData_ = data;
    return true;
}

void Tn3270Emulator::ProgramTab(Current& current)
{
    Tn3270Buffer& buffer = *current_;
    uint32_t p = buffer.GetBufferAddress();
    // A tab straight after data nulls the positions from the address up to the next attribute
    // position or the buffer's end. After another order it just moves.
    if (lastWasData_)
        for (uint32_t q = p; q < buffer.Size() && !buffer.IsAttributePosition(q); ++q)
            buffer.NullPosition(q);
    for (; p < buffer.Size(); ++p)
        if (buffer.IsAttributePosition(p) && !buffer.IsProtected(p))
            break;
    // If no unprotected attribute is found p equals Size(), and one in the last position has
    // nothing after it; both cases go to 0. An attribute at 100 gives 101.
    uint32_t next = p + 1 < buffer.Size() ? p + 1 : 0;
    buffer.SetBufferAddress(next);
    buffer.SetCursor(next);
    // The data that follows belongs to the field tabbed into.
    current.attributes = buffer.At(next).first;
}

// Unknown types and ignored colours are passed over and the record goes on; a nonzero value for
// type 0x00 fails it. *fieldGiven is set but not cleared here, so callers start it at false.
bool Tn3270Emulator::ApplyPair(uint8_t type, uint8_t value, Current& current, bool* fieldGiven)
{
    Tn3270CharAttributes& chars = current.attributes.chars;
    switch (type) {
    case 0x00:
        if (value != 0)
            return false;
        chars = Tn3270CharAttributes();
        break;
    // Each highlight value turns on its own flag and leaves the others, so 0xF1 and then 0xF4 give
    // blinking, underscored text. 0x00 and 0xF0 turn off all three.
    case 0x41:
        if (value == 0x00 || value == 0xF0)
            chars.blink = chars.reverse = chars.underscore = false;
        else if (value == 0xF1)
            chars.blink = true;
        else if (value == 0xF2)
            chars.reverse = true;
        else if (value == 0xF4)
            chars.underscore = true;
        break;
    case 0x42:
    case 0x45: {
        int color = Tn3270::ColorIndex(value);
        if (color != Tn3270::kIgnoredColor)
            (type == 0x42 ? chars.foreground : chars.background) = int16_t(color);
        break;
    }
    case 0xC0:
        current.attributes.field = Tn3270FieldAttributes::Decode(value);
        *fieldGiven = true;
        break;
    default:
        break;
    }
    return true;
}

bool Tn3270Emulator::StructuredFieldRecord(Input& in)
{
    in.at++;   // Write Structured Field
    while (true) {
        if (in.AtRecordEnd()) {
            in.at += 2;
            return true;
        }
        size_t start = in.at;
        uint8_t high = 0, low = 0, identifier = 0;
        if (!in.Read(&high) || !in.Read(&low))
            return false;
        // The length counts its own two bytes and the identifier: 00 05 means a three-byte header
        // and two bytes of content.
        size_t length = size_t(high) * 256 + low;
        // A field too short for its own header, or longer than the data, is
        // no field: the record fails rather than read past it.
        if (length < 3 || start + length > in.end || !in.Read(&identifier))
            return false;
        bool ok = StructuredField(in, start + length, identifier);
        RefreshAll();
        if (!ok)
            return false;
        // Moves on by the stated length, because StructuredField reads from its own copy of the
        // position and may leave bytes unread.
        in.at = start + length;
    }
}

bool Tn3270Emulator::StructuredField(Input& in, size_t fieldEnd, uint8_t identifier)
{
    // Ends at fieldEnd, so a command inside this field cannot read on into the next one.
    Input field{in.data, fieldEnd, in.at};
    uint8_t partition = 0;
    switch (identifier) {
    case 0x01: {   // Read Partition
        uint8_t type = 0;
        if (!field.Read(&partition) || !field.Read(&type))
            return false;
        // aid_ and partitionKind_ are set before the reply is sent. A type not listed gets no
        // reply, but the record goes on.
        switch (type) {
        case 0x02: aid_ = Tn3270::kAidStructuredField; partitionKind_ = 3; break;
        case 0x03: aid_ = Tn3270::kAidStructuredField; partitionKind_ = 4; break;
        case 0x6E: aid_ = Tn3270::kAidReadPartition; partitionKind_ = 1; break;
        case 0xF2: aid_ = Tn3270::kAidReadPartition; partitionKind_ = 2; break;
        case 0xF6: aid_ = Tn3270::kAidReadPartition; partitionKind_ = 0; break;
        default: return true;
        }
        SendReadPartitionReply(type);
        return true;
    }
    case 0x40:   // Outbound 3270DS
        // field.at - 3 is where the field starts, so its whole length must be at least 5: the
        // header, the partition and one command byte.
        if (fieldEnd - (field.at - 3) <= 4 || !field.Read(&partition))
            return false;
        return CommandRecord(field, true);
    default:
        return true;
    }
}

// Draws the positions from `from` up to but not including `to`, then puts the screen's cursor at
// the buffer's.
void Tn3270Emulator::RefreshScreen(uint32_t from, uint32_t to)
{
    const Tn3270Buffer& buffer = *current_;
    uint32_t columns = buffer.Columns();
    to = std::min(to, buffer.Size());
    int screenRows = screen_->GetRows();
    int screenColumns = screen_->GetColumns();
    screen_->Flush(false, false);
    // A waiting script sees the shown text; its answer stops nothing.
    bool watched = site_->ScriptWatchesCharacters();
    for (uint32_t p = from; p < to; ++p) {
        int row = int(p / columns);
        int column = int(p % columns);
        // The buffer can be larger than the screen. Rows below it end the loop, while columns
        // beyond it are skipped so that the next row is still drawn.
        if (row >= screenRows)
            break;
        // Each buffer row is placed explicitly, so rows stay aligned when buffer and screen differ
        // in width.
        if (p == from || column == 0) {
            screen_->Flush(false, false);
            screen_->SetCursorRow(row);
            screen_->SetCursorColumn(column, true);
        }
        if (column >= screenColumns)
            continue;
        uint32_t ch = ' ';
        uint16_t attribute = 0;
        if (!buffer.IsAttributePosition(p)) {
            bool displayed = buffer.IsDisplayed(p);
            // Nulls and hidden text stay a space, both on the screen and in what a watching script
            // is offered.
            if (buffer.GetChar(p) != 0 && displayed)
                ch = Tn3270::FromEbcdic(buffer.GetChar(p));
            screen_->SetForeground(buffer.GetForeground(p));
            screen_->SetBackground(buffer.GetBackground(p));
            if (buffer.IsProtected(p))
                attribute |= 0x20;
            // Hidden text keeps its protected bit but gets no highlighting, which would show where
            // it stands.
            if (displayed) {
                attribute |= buffer.IsIntensified(p) ? 0x01 : 0;
                attribute |= buffer.IsBlink(p) ? 0x04 : 0;
                attribute |= buffer.IsReverse(p) ? 0x08 : 0;
                attribute |= buffer.IsUnderscore(p) ? 0x02 : 0;
            }
        }
        if (watched)
            site_->OfferScriptCharacter(ch);
        screen_->PutChar(ch, attribute, false);
    }
    screen_->Flush(false, false);
    uint32_t cursor = buffer.GetCursor();
    screen_->SetCursorRow(int(cursor / columns));
    screen_->SetCursorColumn(int(cursor % columns), true);
}

}  // namespace Halyard
