#include "halyard/printing/printer_stream_base.h"

#include "halyard/screen/char_width.h"

namespace Halyard {

namespace {

const char32_t kDecGraphics[] = {
    U' ',     0x2666, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518,
    0x2510,   0x250C, 0x2514, 0x253C, 0x2500, 0x2500, 0x2500, 0x2500, 0x2500, 0x251C, 0x2524, 0x2534,
    0x252C,   0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};
const char32_t kWyseGraphics[16] = {0x252C, 0x2514, 0x250C, 0x2510, 0x251C, 0x2518, 0x2502, 0x2588,
                                    0x253C, 0x2524, 0x2500, 0x2593, 0x2550, 0x2534, 0x2551, 0x2591};
const uint8_t kWyseCp437[16] = {0xC2, 0xC0, 0xDA, 0xBF, 0xC3, 0xD9, 0xB3, 0xDB,
                                0xC5, 0xB4, 0xC4, 0xB0, 0xCD, 0xC1, 0xBA, 0xB1};

template <class Unit>
size_t EndSequence(const Unit* data, size_t length, bool wyse)
{
    if (length == 0)
        return 0;
    if (wyse)
        return data[length - 1] == 0x14 ? 1 : 0;
    if (length >= 3 && data[length - 1] == 'i' && data[length - 2] == '4') {
        if (data[length - 3] == 0x9B)
            return 3;
        if (length >= 4 && data[length - 3] == '[' && data[length - 4] == 0x1B)
            return 4;
    }
    return 0;
}

// Columns a cell takes: wide characters two, combining marks none (they
// join the cell before), everything else one, control characters included.
int CellColumns(char32_t c)
{
    int width = CharWidth(c);
    return width == 2 ? 2 : width == 0 ? 0 : 1;
}

}  // namespace

size_t PrinterEndSequenceAt(const uint8_t* data, size_t length, bool wyse)
{
    return EndSequence(data, length, wyse);
}

bool IsWyseTerminalType(const VString& terminalType)
{
    return terminalType.CompareNoCase("WYSE50") == 0 || terminalType.CompareNoCase("WYSE60") == 0;
}

char32_t MapDecGraphics(char32_t c)
{
    return c >= 0x5F && c <= 0x7E ? kDecGraphics[c - 0x5F] : c;
}

char32_t MapWyseGraphics(char32_t c)
{
    return c >= 0x30 && c <= 0x7F ? kWyseGraphics[c & 0x0F] : U' ';
}

uint8_t MapWyseGraphicsCp437(char32_t c)
{
    return c >= 0x30 && c <= 0x7F ? kWyseCp437[c & 0x0F] : ' ';
}

PrinterStreamBase::PrinterStreamBase(const VString& terminalType, int idleEjectSeconds,
                                     IEncodingTransformer* decoder)
    : m_wyse(IsWyseTerminalType(terminalType)), m_idleEject(idleEjectSeconds), m_lastActivity(time(nullptr))
{
    if (decoder) {
        m_decoder = VUnknownPointer<IEncodingTransformer>(decoder->Clone());
        m_decoder->ClearInput();
    }
}

PrinterStreamBase::~PrinterStreamBase() = default;

bool PrinterStreamBase::BeginDocument()
{
    m_documentOpen = 1;
    m_lineIndex = -1;
    return true;
}

void PrinterStreamBase::EndDocument()
{
    m_documentOpen = 0;
    m_lineIndex = -1;
    m_lastActivity = time(nullptr);
}

void PrinterStreamBase::Finish()
{
    if (!IsDocumentOpen())
        return;
    // A line the host left without its line end is printed, not lost.
    if (!m_failed && !m_cells.empty())
        PutControl(U'\r');
    EndDocument();
}

bool PrinterStreamBase::CheckIdleEject(time_t now)
{
    if (m_failed || m_idleEject < 1 || !IsDocumentOpen() || now - m_lastActivity < m_idleEject)
        return false;
    Finish();
    return true;
}

bool PrinterStreamBase::PutText(const std::u32string& text, uint8_t attribute)
{
    if (m_failed || text.empty())
        return false;
    m_lastActivity = time(nullptr);
    if (!IsDocumentOpen() && !BeginDocument()) {
        MarkFailed();
        return false;
    }
    if (int(m_cells.size()) > kPrintLineCells - 1 && text[0] != U'\r') {
        PutControl(U'\r');
        PutControl(U'\n');
    }
    return PutOne(text[0], attribute, text);
}

bool PrinterStreamBase::PutOne(char32_t first, uint8_t attribute, const std::u32string& text)
{
    switch (first) {
    case 0:
    case 17:
    case 19:
        break;
    case U'\t':
    case U'\n':
    case 11:
    case 12:
    case U'\r':
        PutControl(first);
        break;
    default: {
        int width = 0;
        for (char32_t c : text)
            width += CellColumns(c);
        int used = 0;
        for (const Cell& cell : m_cells)
            used += CellColumns(cell.character);
        if (!m_cells.empty() && m_left + (used + width) * m_charWidth > m_right) {
            PutControl(U'\r');
            PutControl(U'\n');
        }
        for (char32_t c : text)
            m_cells.push_back(Cell{c, attribute});
        if (size_t n = EndSequenceInLine()) {
            // The sequence only ends printing: its cells are not printed.
            m_cells.resize(m_cells.size() - n);
            if (!m_cells.empty()) {
                PutControl(U'\r');
                PutControl(U'\n');
            }
            m_previous = first;
            return false;
        }
        break;
    }
    }
    m_previous = first;
    return true;
}

void PrinterStreamBase::PutControl(char32_t c)
{
    switch (c) {
    case U'\t': {
        size_t next = (m_cells.size() / 8 + 1) * 8;
        while (m_cells.size() < next)
            m_cells.push_back(Cell{U' ', 0});
        break;
    }
    case U'\n':
        if (m_previous != U'\r')
            PutControl(U'\r');
        LineFeed();
        break;
    case 11:
        if (m_previous != U'\n' && m_previous != U'\r')
            PutControl(U'\r');
        LineFeed();
        break;
    case 12:
        if (!m_cells.empty())
            PutControl(U'\r');
        StartNewPage();
        break;
    case U'\r':
        if (m_lineIndex == -1) {
            BeginPage();
            m_lineIndex = 0;
        }
        FlushLine();
        m_cells.clear();
        break;
    default:
        break;
    }
    m_previous = c;
}

void PrinterStreamBase::LineFeed()
{
    ++m_lineIndex;
    if (m_top + (m_lineIndex + 1) * m_lineHeight > m_bottom)
        StartNewPage();
}

void PrinterStreamBase::StartNewPage()
{
    NewPage();
    ++m_documentOpen;
    m_lineIndex = -1;
}

size_t PrinterStreamBase::EndSequenceInLine() const
{
    char32_t tail[4];
    size_t n = std::min<size_t>(4, m_cells.size());
    for (size_t i = 0; i < n; ++i)
        tail[i] = m_cells[m_cells.size() - n + i].character;
    return EndSequence(tail, n, m_wyse);
}

bool PrinterStreamBase::WriteBuffer(const uint8_t* data, size_t length, size_t* consumed)
{
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = data[i];
        if (m_decoder) {
            m_decoder->AddByte(data[i]);
            if (!m_decoder->Decode(&c))
                continue;
        }
        if (!PutText(std::u32string(1, char32_t(c)), 0)) {
            *consumed = i + 1;
            return false;
        }
    }
    *consumed = length;
    return true;
}

void PrinterStreamBase::FlushLine()
{
    int column = 0;
    int y = m_top + m_lineIndex * m_lineHeight + m_baseline;
    for (size_t i = 0; i < m_cells.size();) {
        const Cell& cell = m_cells[i];
        std::u32string text(1, cell.character);
        bool mapped = false;
        if ((cell.attribute & kAttrSpecialGraphics) && cell.character < 128) {
            if (m_unicodeLineDrawing) {
                text[0] = MapDecGraphics(cell.character);
            } else if (cell.character >= 0x5F && cell.character <= 0x7E) {
                text[0] = cell.character == 0x5F ? U' ' : cell.character - 0x5F;
                mapped = true;
            }
        } else if (cell.attribute & kAttrBoxGraphics) {
            if (m_unicodeLineDrawing) {
                text[0] = MapWyseGraphics(cell.character);
            } else {
                text[0] = MapWyseGraphicsCp437(cell.character);
                mapped = true;
            }
        }
        size_t next = i + 1;
        while (next < m_cells.size() && CellColumns(m_cells[next].character) == 0)
            text.push_back(m_cells[next++].character);
        int columns = std::max(1, CellColumns(cell.character));
        DrawCell(m_left + column * m_charWidth, y, text, cell.attribute, columns, mapped);
        column += columns;
        i = next;
    }
}

}  // namespace Halyard
