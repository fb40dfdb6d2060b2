// Host printer-controller output through the page layout and the port
// pass-through. Byte 0 picks the terminal type, the idle time and where
// the data is split, and whether a real printer stream draws the pages too
// (into a PDF file, the toolkit's print engine), cancelled or not; the rest
// is fed in chunks, as receive passes give it.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPrinter>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "halyard/printing/printer_port_stream.h"
#include "halyard/printing/printer_stream.h"
#include "halyard/printing/printer_stream_base.h"

// The font library keeps what it read about the fonts until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// A narrow page, so that wrapping and page breaks come often.
class Pages : public Halyard::PrinterStreamBase {
public:
    Pages(const char* type, int eject) : PrinterStreamBase(VString(type), eject, nullptr)
    {
        m_right = 13;
        m_bottom = 5;
    }
    ~Pages() override { Finish(); }
    void Abort() override {}

protected:
    void NewPage() override {}
    // Only tab padding may run past the right limit: no character is drawn off the page.
    void DrawCell(int x, int, const std::u32string& text, uint8_t, int columns, bool) override
    {
        if (text.empty() || x < m_left || (text != U" " && x + columns * m_charWidth > m_right))
            __builtin_trap();
    }
};

// The process's one printer, on an application object without a display,
// as the program shares its own.
std::shared_ptr<QPrinter> PdfPrinter()
{
    static std::shared_ptr<QPrinter> printer = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "printer_stream";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
        auto pdf = std::make_shared<QPrinter>(QPrinter::ScreenResolution);
        pdf->setOutputFormat(QPrinter::PdfFormat);
        static const QString file =
            QDir::tempPath() + "/tw-printer-stream-fuzz-" + QString::number(getpid()) + ".pdf";
        pdf->setOutputFileName(file);
        atexit([] { QFile::remove(file); });
        return pdf;
    }();
    return printer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* types[] = {"VT100", "WYSE60", "VT220", "WYSE50"};
    const char* type = types[data[0] & 3];
    size_t chunk = 1 + (data[0] >> 4);
    Pages pages(type, data[0] & 4 ? 1 : 0);
    Halyard::PrinterPortStream port{VString(type), -1};
    std::unique_ptr<Halyard::PrinterStream> real;
    if (data[0] & 8) {
        Halyard::PrintLayout layout;
        layout.margins = VMarginData(0.25 * (data[0] & 3), 0.5, 0.25, 0.25 * (data[0] >> 6));
        layout.fontFace = data[0] & 32 ? VString("DejaVu Sans Mono") : VString();
        layout.font = QFont("DejaVu Sans Mono", 6 + (data[0] >> 6));
        layout.forceBlackOnWhite = data[0] & 64;
        real.reset(new Halyard::PrinterStream(PdfPrinter(), layout, VString(type), data[0] & 4 ? 1 : 0, nullptr));
    }
    const uint8_t* rest = data + 1;
    size_t left = size - 1;
    bool printing = true, passing = true;
    while (left > 0) {
        size_t n = left < chunk ? left : chunk;
        size_t used = 0;
        if (printing) {
            printing = pages.WriteBuffer(rest, n, &used);
            if (used > n)
                __builtin_trap();
        }
        if (passing) {
            passing = port.WriteBuffer(rest, n, &used);
            if (used > n)
                __builtin_trap();
        }
        if (real) {
            used = 0;
            real->WriteBuffer(rest, n, &used);
            if (used > n)
                __builtin_trap();
        }
        pages.CheckIdleEject(time(nullptr) + (rest[0] & 3));
        rest += n;
        left -= n;
    }
    // A job cancelled part way leaves no file; else it ends with the stream.
    if (real && (data[0] & 16))
        real->Abort();
    return 0;
}
