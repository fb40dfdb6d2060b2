// The page layout of terminal printing: characters become cells of the
// current line, control characters move through lines and pages, long
// lines wrap, and the host's end of printer-controller output is found.
// Drawing is left to the derived class; everything here is plain logic.
//
//   stream.PutText(U"HELLO", 0);     // false once the end sequence came
//   stream.WriteBuffer(bytes, n, &used);
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "halyard/emulation/encoding_transformer.h"
#include "halyard/screen/term_row.h"

namespace Halyard {

// Cells a line holds before it is ended by force.
const int kPrintLineCells = 160016;

// The end of printer-controller output for a terminal type: DC4 for the
// Wyse 50 and 60, CSI "4i" (8-bit or 7-bit) for the others. The length of
// the sequence that ends `data` (0 when none).
size_t PrinterEndSequenceAt(const uint8_t* data, size_t length, bool wyse);
bool IsWyseTerminalType(const VString& terminalType);
// A glyph for a DEC Special Graphics character (0x5F-0x7E), or the character.
char32_t MapDecGraphics(char32_t c);
// A box-drawing glyph for a Wyse graphics character (0x30-0x7F), else a blank.
char32_t MapWyseGraphics(char32_t c);
// The code page 437 byte of a Wyse graphics character, for a line-drawing font.
uint8_t MapWyseGraphicsCp437(char32_t c);

class PrinterStreamBase {
public:
    PrinterStreamBase(const VString& terminalType, int idleEjectSeconds, IEncodingTransformer* decoder);
    virtual ~PrinterStreamBase();
    PrinterStreamBase(const PrinterStreamBase&) = delete;
    PrinterStreamBase& operator=(const PrinterStreamBase&) = delete;

    // False when the end sequence was seen or nothing can be printed.
    virtual bool PutText(const std::u32string& text, uint8_t attribute);
    // Received bytes, decoded one by one; `*consumed` is what was taken (up
    // to and with the end sequence). False when the sequence was found.
    virtual bool WriteBuffer(const uint8_t* data, size_t length, size_t* consumed);
    // Abandons the print job.
    virtual void Abort() = 0;
    // Ends an open job whose output has been idle for the eject time; true then.
    bool CheckIdleEject(time_t now);
    // Ends an open job (the page is ejected).
    void Finish();

    bool IsFailed() const { return m_failed; }
    bool IsDocumentOpen() const { return m_documentOpen > 0; }
    int PagesStarted() const { return m_documentOpen; }
    int IdleEjectSeconds() const { return m_idleEject; }

protected:
    struct Cell {
        char32_t character;
        uint8_t attribute;
    };

    // Open and close the print job; the base keeps the page count.
    virtual bool BeginDocument();
    virtual void EndDocument();
    virtual void BeginPage() {}
    virtual void NewPage() = 0;
    // One cell's text (with its combining characters) at a pixel position;
    // `mapped` when a graphics character was turned into a font position.
    virtual void DrawCell(int x, int y, const std::u32string& text, uint8_t attribute, int columns, bool mapped) = 0;
    // Draws the current line on the current line of the page.
    virtual void FlushLine();
    void MarkFailed() { m_failed = true; }
    bool IsWyse() const { return m_wyse; }

    // The text area, pixels.
    int m_left = 0, m_right = 0, m_top = 0, m_bottom = 0;
    int m_lineHeight = 1, m_charWidth = 1, m_baseline = 0;
    bool m_unicodeLineDrawing = true;
    std::vector<Cell> m_cells;
    int m_lineIndex = -1;

private:
    bool PutOne(char32_t c, uint8_t attribute, const std::u32string& text);
    void PutControl(char32_t c);
    void StartNewPage();
    void LineFeed();
    // The end sequence's length when the line's last cells hold it.
    size_t EndSequenceInLine() const;

    bool m_failed = false;
    int m_documentOpen = 0;
    bool m_wyse;
    char32_t m_previous = 0;
    int m_idleEject;
    time_t m_lastActivity;
    VUnknownPointer<IEncodingTransformer> m_decoder;
};

}  // namespace Halyard
