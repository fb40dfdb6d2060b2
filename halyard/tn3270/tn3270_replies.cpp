// The 3270 keyboard and what the terminal sends: AID records, read replies,
// query replies, and their trace in the raw session log.
#include <algorithm>

#include "foundation/text/hex_dump.h"
#include "halyard/tn3270/tn3270_codes.h"
#include "halyard/tn3270/tn3270_emulator.h"

namespace Halyard {

namespace {

// Appends the value high byte first, so 80 goes out as 0x00 0x50. Bits above the low 16 are
// dropped.
void Put16(std::string& out, uint32_t value)
{
    out += char((value >> 8) & 0xFF);
    out += char(value & 0xFF);
}

// Taking a list keeps the 0x00 bytes inside it: the length comes from the list, not from a
// terminating zero.
std::string Bytes(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// For these keys SendReadModified sends the AID alone, with no cursor address or fields, unless it
// is asked for all.
bool IsShortReadAid(uint8_t aid)
{
    return aid == Tn3270::kAidPa1 || aid == Tn3270::kAidClear || aid == Tn3270::kAidPa2 || aid == Tn3270::kAidPa3;
}

}  // namespace

// --- keys ---

bool Tn3270Emulator::HandleSpecialKey(int function)
{
    using namespace Tn3270;
    Tn3270Buffer& buffer = *current_;
    // old and end bracket what the final RefreshScreen redraws. A buffer call that changes text
    // past the cursor moves end; the others leave it equal to old.
    uint32_t old = buffer.GetCursor();
    uint32_t end = old;
    // PfAid is asked before the switch, and a zero result means the function is not a PF key.
    if (uint8_t pf = PfAid(function)) {
        aid_ = pf;
        SendAid();
        return true;
    }
    switch (function) {
    case kPa1: aid_ = kAidPa1; SendAid(); return true;
    case kPa2: aid_ = kAidPa2; SendAid(); return true;
    case kPa3: aid_ = kAidPa3; SendAid(); return true;
    case kEnter: aid_ = kAidEnter; SendAid(); return true;
    // Reset works locally: it lifts the lock SendAid set and leaves insert mode, and nothing is
    // sent.
    case kReset:
        locked_ = insert_ = false;
        return true;
    case kInsert:
        insert_ = !insert_;
        return true;
    case kClear:
        ClearScreen();
        return true;
    case kAttn:
        site_->RunSessionFunction(kSessionBreak);
        return true;
    // One row is Columns() positions in the linear buffer. The cast to int comes before the minus
    // so that the step is a signed negative number.
    case kCursorUp: MoveCursorBy(-int(buffer.Columns())); return true;
    case kCursorDown: MoveCursorBy(int(buffer.Columns())); return true;
    case kCursorLeft: case kBackspace: MoveCursorBy(-1); return true;
    case kCursorRight: MoveCursorBy(1); return true;
    // The cases that break share the refresh below the switch; those that return have already
    // drawn what they changed or changed no text.
    case kTab: buffer.Tab(); break;
    case kTabBack: buffer.BackTab(); break;
    case kReturn: buffer.NewLine(); break;
    case kEraseEof: buffer.EraseEOF(&end); break;
    case kDelete: buffer.DeleteChar(&end); break;
    // EraseInput reports no end position, so there is no range to redraw and the whole screen is
    // refreshed.
    case kEraseInput:
        buffer.EraseInput();
        RefreshAll();
        return true;
    default:
        return false;
    }
    // At least the cell the cursor left is redrawn: after a Tab from position 100, end is still
    // 100 and the range is 100 to 101.
    RefreshScreen(old, std::max(old + 1, end));
    return true;
}

void Tn3270Emulator::MoveCursorBy(int delta)
{
    uint32_t old = current_->GetCursor();
    current_->MoveCursor(delta);
    RefreshScreen(old, old + 1);
}

// Row and column count from 0: row 2, column 5 on an 80-column screen is position 165. A negative
// row or column leaves the cursor where it is.
void Tn3270Emulator::SetCursorPosition(int row, int column)
{
    uint32_t old = current_->GetCursor();
    if (row >= 0 && column >= 0)
        current_->SetCursor(uint32_t(row) * current_->Columns() + uint32_t(column));
    RefreshScreen(old, old + 1);
}

// Returns count even when the keyboard is locked or characters are skipped, so the caller sees the
// text as used up and does not offer it again.
int Tn3270Emulator::SendTypedText(const char32_t* text, int count)
{
    if (locked_ || count <= 0)
        return count;
    Tn3270Buffer& buffer = *current_;
    // The range grows to cover the cell of every typed character. low can drop as well, because
    // TypeChar may leave the cursor at an earlier position than the one it started from.
    uint32_t low = buffer.GetCursor();
    uint32_t high = low + 1;
    for (int i = 0; i < count; ++i) {
        // The translation covers 256 codes; a character beyond them has no EBCDIC form.
        if (text[i] > 0xFF)
            continue;
        uint32_t at = buffer.GetCursor();
        uint32_t end = at;
        buffer.TypeChar(Tn3270::ToEbcdic(uint8_t(text[i])), insert_, &end);
        low = std::min(low, at);
        high = std::max(high, end);
    }
    RefreshScreen(low, high);
    return count;
}

void Tn3270Emulator::ClearScreen()
{
    // The buffer is cleared before SendAid, so the address in the record is that of the cursor
    // after clearing.
    current_->Clear();
    screen_->ClearScreen();
    aid_ = Tn3270::kAidClear;
    SendAid();
    RefreshAll();
}

// --- records ---

void Tn3270Emulator::SendRecord(const std::string& record)
{
    // The hex dump is built only while the raw log is open, which spares that work for records
    // nobody logs.
    if (site_->IsRawLogOpen())
        Trace("[SEND]", reinterpret_cast<const uint8_t*>(record.data()), record.size());
    site_->SendBytes(record);
}

void Tn3270Emulator::Trace(const char* label, const uint8_t* bytes, size_t length)
{
    std::string text = std::string("\r\n") + label + " : \r\n";
    text += FormatHexDump(bytes, unsigned(length), false, "\r\n").GetString();
    site_->WriteRawLog(text);
}

// Sends the current AID and cursor address and locks the keyboard. While it is locked, further
// keys send nothing until something clears locked_, as the Reset key does.
void Tn3270Emulator::SendAid()
{
    if (locked_)
        return;
    if (aid_ != Tn3270::kAidNone)
        locked_ = true;
    // Ends the state SendReadPartitionReply set, so that the next SendReadModified answers with
    // the AID and fields again.
    replyState_ = 1;
    partitionKind_ = 0;
    std::string record(1, char(aid_));
    record += Tn3270::EncodeAddress(current_->GetCursor());
    if (aid_ == Tn3270::kAidEnter)
        record += ModifiedFields();
    SendRecord(record);
}

// Collects the characters from one position up to the next attribute or the end of the buffer.
// Nulls are left out, and the text after a gap gets a new 0x11 and address: A, B, null, C from
// position 10 give 0x11, address 10, A, B, 0x11, address 13, C.
std::string Tn3270Emulator::FieldData(uint32_t from, uint32_t* end) const
{
    const Tn3270Buffer& buffer = *current_;
    std::string out;
    bool addressNext = true;
    uint32_t p = from;
    for (; p < buffer.Size() && !buffer.IsAttributePosition(p); ++p) {
        uint8_t ch = buffer.GetChar(p);
        if (ch == 0) {
            addressNext = true;
            continue;
        }
        if (addressNext) {
            out += char(0x11);
            out += Tn3270::EncodeAddress(p);
            addressNext = false;
        }
        out += char(ch);
    }
    if (end)
        *end = p;
    return out;
}

std::string Tn3270Emulator::ModifiedFields() const
{
    // A screen without fields is read as one field from position 0, with no test for modification.
    const Tn3270Buffer& buffer = *current_;
    if (!buffer.IsFormatted())
        return FieldData(0, nullptr);
    std::string out;
    uint32_t p = 0;
    while (p < buffer.Size()) {
        if (!buffer.IsModified(p) || buffer.IsAttributePosition(p)) {
            ++p;
            continue;
        }
        uint32_t start = p;
        // Steps back to the position just after the field's attribute. The count n ends the walk
        // after Size() steps if no attribute is met.
        for (uint32_t n = 0; n < buffer.Size() && !buffer.IsAttributePosition(buffer.Before(start)); ++n)
            start = buffer.Before(start);
        uint32_t end = start;
        out += FieldData(start, &end);
        // A field that wraps past the last position goes on from position 0.
        if (end <= p) {
            end = p;
            while (end < buffer.Size() && !buffer.IsAttributePosition(end))
                ++end;
        }
        p = end;
    }
    return out;
}

// Unlike FieldData, this keeps nulls and adds no addresses: a character's place in the record
// tells its position on the screen.
void Tn3270Emulator::SendReadBuffer()
{
    const Tn3270Buffer& buffer = *current_;
    std::string record(1, char(aid_));
    record += Tn3270::EncodeAddress(buffer.GetCursor());
    for (uint32_t p = 0; p < buffer.Size(); ++p)
        record += char(buffer.GetChar(p));
    SendRecord(record);
}

void Tn3270Emulator::SendReadModified(bool all)
{
    // After a partition reply and until the next AID is sent, a read repeats that kind of reply.
    // partitionKind_ 3 picks 0x02, which brings the query replies; a kind outside 1 to 4 takes
    // 0xF6.
    if (replyState_ == 2) {
        static const uint8_t kRepeated[] = {0xF6, 0x6E, 0xF2, 0x02, 0x03};
        SendReadPartitionReply(partitionKind_ >= 1 && partitionKind_ <= 4 ? kRepeated[partitionKind_] : 0xF6);
        return;
    }
    std::string record(1, char(aid_));
    if (all || !IsShortReadAid(aid_)) {
        record += Tn3270::EncodeAddress(current_->GetCursor());
        record += ModifiedFields();
    }
    SendRecord(record);
}

void Tn3270Emulator::SendReadPartitionReply(uint8_t type)
{
    replyState_ = 2;
    std::string record(1, char(aid_));
    // Of the types, only 0x02 adds data; for the others the record is the single AID byte.
    if (type == 0x02)
        record += QueryReplies();
    SendRecord(record);
}

std::string Tn3270Emulator::QueryReplies() const
{
    const Tn3270Buffer& alt = *alternate_;
    const Tn3270Buffer& def = *default_;
    // Each reply starts with a two-byte length that counts itself, here 0x0C for 12 bytes. This
    // first one lists the codes that follow the 0x81 in all the replies, itself included, so
    // adding a reply means changing both the list and its length.
    std::string out = Bytes({0x00, 0x0C, 0x81, 0x80, 0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x88, 0xA6});
    // The length 0x17 is 23: these 6 bytes, 4 for the columns and rows, 11 fixed ones and 2 for
    // the size.
    out += Bytes({0x00, 0x17, 0x81, 0x81, 0x01, 0x00});
    Put16(out, alt.Columns());
    Put16(out, alt.Rows());
    out += Bytes({0x00, 0x00, 0x01, 0x00, 0x48, 0x00, 0x01, 0x00, 0x48, 0x0A, 0x0A});
    Put16(out, alt.Size());
    out += Bytes({0x00, 0x08, 0x81, 0x84, 0x00});
    Put16(out, current_->Size());
    out += char(0x00);
    out += Bytes({0x00, 0x14, 0x81, 0x85, 0x02, 0x00, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x08, 0x00,
                  0x02, 0xB9, 0x00, 0x25});
    // The length 0x26 is 38: 8 bytes here and 15 pairs from the loop. The count 0x10 covers 16
    // pairs, the first being the 0x00 0xF4 on this line.
    out += Bytes({0x00, 0x26, 0x81, 0x86, 0x00, 0x10, 0x00, 0xF4});
    for (int color = 0xF1; color <= 0xFF; ++color) {
        out += char(color);
        out += char(0x00);
    }
    out += Bytes({0x00, 0x0F, 0x81, 0x87, 0x05, 0x00, 0xF0, 0xF1, 0xF1, 0xF2, 0xF2, 0xF4, 0xF4, 0xF8, 0xF8});
    out += Bytes({0x00, 0x07, 0x81, 0x88, 0x00, 0x01, 0x02});
    out += Bytes({0x00, 0x11, 0x81, 0xA6, 0x00, 0x00, 0x0B, 0x01, 0x00});
    Put16(out, def.Columns());
    Put16(out, def.Rows());
    Put16(out, alt.Columns());
    Put16(out, alt.Rows());
    return out;
}

}  // namespace Halyard
