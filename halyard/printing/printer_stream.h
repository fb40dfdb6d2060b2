// Terminal printing on a QPrinter: the pages of the layout engine drawn
// with the print font and margins. The printer is the process's shared
// one; it is not deleted with the stream.
#pragma once

#include <memory>
#include <QFont>
#include <QPainter>

#include "foundation/text/font_records.h"
#include "halyard/printing/printer_stream_base.h"

class QPrinter;

namespace Halyard {

struct PrintLayout {
    VMarginData margins;          // inches
    VString fontFace;             // empty: the printer's default fixed font
    QFont font;
    bool forceBlackOnWhite = false;
};

class PrinterStream : public PrinterStreamBase {
public:
    PrinterStream(std::shared_ptr<QPrinter> printer, const PrintLayout& layout, const VString& terminalType, int idleEjectSeconds,
                  IEncodingTransformer* decoder);
    // Ends an open job, which ejects the page.
    ~PrinterStream() override;

    void Abort() override;

protected:
    bool BeginDocument() override;
    void EndDocument() override;
    void NewPage() override;
    void DrawCell(int x, int y, const std::u32string& text, uint8_t attribute, int columns, bool mapped) override;

private:
    void ComputePageGeometry();

    std::shared_ptr<QPrinter> m_printer;
    QPainter m_painter;
    QFont m_font;
    VMarginData m_margins;
    bool m_forceBlackOnWhite;
};

}  // namespace Halyard
