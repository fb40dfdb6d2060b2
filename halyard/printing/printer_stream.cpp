#include "halyard/printing/printer_stream.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QPrinter>

#include <cmath>
#include <cstring>

#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"

namespace Halyard {

namespace {
const uint32_t kMsgNoDeviceContext = 0xE1040043;   // "Cannot get device context."
}

PrinterStream::PrinterStream(std::shared_ptr<QPrinter> printer, const PrintLayout& layout, const VString& terminalType,
                             int idleEjectSeconds, IEncodingTransformer* decoder)
    : PrinterStreamBase(terminalType, idleEjectSeconds, decoder), m_printer(std::move(printer)), m_font(layout.font),
      m_margins(layout.margins), m_forceBlackOnWhite(layout.forceBlackOnWhite)
{
    // A font made for terminal line drawing keeps its own glyph positions.
    m_unicodeLineDrawing = !layout.fontFace.IsEmpty() && strncmp(layout.fontFace.GetString(), "vt100", 5) != 0;
    if (!m_printer) {
        MarkFailed();
        return;
    }
    m_printer->setDocName(QCoreApplication::applicationName());
    ComputePageGeometry();
}

PrinterStream::~PrinterStream()
{
    Finish();
}

void PrinterStream::ComputePageGeometry()
{
    QRect page = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
    QRect paper = m_printer->pageLayout().fullRectPixels(m_printer->resolution());
    int deviceLeft = page.left() - paper.left();
    int deviceTop = page.top() - paper.top();
    double dpiX = m_printer->logicalDpiX(), dpiY = m_printer->logicalDpiY();
    m_left = std::max(0, int(std::floor(dpiX * m_margins.left + 0.5)) - deviceLeft);
    m_right = page.width() - std::max(0, int(std::floor(dpiX * m_margins.right + 0.5)) - deviceLeft);
    m_top = std::max(0, int(std::floor(dpiY * m_margins.top + 0.5)) - deviceTop);
    m_bottom = page.height() - std::max(0, int(std::floor(dpiY * m_margins.bottom + 0.5)) - deviceTop);
    QFontMetrics metrics(m_font, m_printer.get());
    m_lineHeight = std::max(1, metrics.height());
    m_charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_baseline = metrics.ascent();
    if (m_right <= m_left)
        m_right = m_left + m_charWidth;
    if (m_bottom < m_top + m_lineHeight)
        m_bottom = m_top + m_lineHeight;
}

bool PrinterStream::BeginDocument()
{
    if (!m_printer || !m_painter.begin(m_printer.get())) {
        VReportMessageParams report(kMsgNoDeviceContext);
        RouteReportMessage(0, &report);
        MarkFailed();
        return false;
    }
    m_painter.setFont(m_font);
    return PrinterStreamBase::BeginDocument();
}

void PrinterStream::EndDocument()
{
    if (m_painter.isActive())
        m_painter.end();
    PrinterStreamBase::EndDocument();
}

void PrinterStream::NewPage()
{
    if (m_painter.isActive())
        m_printer->newPage();
}

void PrinterStream::Abort()
{
    if (m_painter.isActive()) {
        // The toolkit's PDF engine cannot abort: ending the painter writes the
        // whole job out. A cancelled job to a file leaves no file.
        bool aborted = m_printer->abort();
        m_painter.end();
        QString file = m_printer->outputFileName();
        if (!aborted && !file.isEmpty())
            QFile::remove(file);
    }
    m_cells.clear();
    PrinterStreamBase::EndDocument();
    MarkFailed();
}

void PrinterStream::DrawCell(int x, int y, const std::u32string& text, uint8_t attribute, int columns, bool)
{
    if (!m_painter.isActive())
        return;
    QString glyphs = QString::fromUcs4(reinterpret_cast<const uint*>(text.data()), int(text.size()));
    bool reverse = (attribute & kAttrReverse) && !m_forceBlackOnWhite;
    if (reverse)
        m_painter.fillRect(x, y - m_baseline, columns * m_charWidth, m_lineHeight, Qt::black);
    m_painter.setPen(reverse ? Qt::white : Qt::black);
    m_painter.drawText(x, y, glyphs);
}

}  // namespace Halyard
