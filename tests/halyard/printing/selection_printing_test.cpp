// Printing what the user selected with the mouse on a live view: a stream
// selection over two rows and a block selection, read back from the PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPrinter>
#include <QTest>

#include "halyard/printing/session_printing.h"
#include "support/peer.h"
#include "support/process.h"
#include "widgets/helpers/shared_printer.h"
#include "screen_dump.h"
#include "view/view_bed.h"

namespace {

using twtest::ViewBed;

void Drag(ViewBed& bed, int row1, int column1, int row2, int column2, Qt::KeyboardModifiers modifiers)
{
    auto at = [&](int row, int column) {
        return QPoint(int((column + 0.5) * bed.view->GetCellWidth()), int((row + 0.5) * bed.view->GetCellHeight()));
    };
    QPoint from = at(row1, column1), to = at(row2, column2);
    auto send = [&](QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, point, bed.view->mapToGlobal(point), button, held, modifiers);
        QApplication::sendEvent(bed.view.get(), &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

TEST(SelectionPrinting, StreamAndBlockSelectionsPrintTheirCells)
{
    if (!twtest::HaveProgram("pdftotext"))
        TW_SKIP_WITHOUT_PEER("pdftotext is not installed");
    ViewBed bed;
    ASSERT_TRUE(bed.connected);
    twtest::TempDir out("tw-selection-print");
    std::string pdf = out.File("selection.pdf");
    SharedPrinter()->setOutputFormat(QPrinter::PdfFormat);
    SharedPrinter()->setOutputFileName(QString::fromStdString(pdf));
    bed.Type("clear; printf 'ABCDEFGH\\n12345678\\nabcdefgh\\n'");
    ASSERT_TRUE(bed.WaitFor("abcdefgh")) << bed.Screen();
    twtest::UntilQueuedRan();
    twtest::FocusForClicks(bed.view.get());
    auto printed = [&] {
        bed.session()->Printing().PrintSelection(false);
        std::string text = twtest::RunProcess({"pdftotext", "-layout", pdf, "-"}).output;
        unlink(pdf.c_str());
        return text;
    };
    // A page holds what the copy command copies, one line a row.
    // From "C" on the first row to just before "4" on the second.
    Drag(bed, 0, 2, 1, 3, Qt::NoModifier);
    std::string selected = twtest::Utf8(bed.display()->GetSelectedText(true, false));
    EXPECT_EQ(selected, "CDEFGH\n123");
    EXPECT_EQ(printed(), selected + "\n\f");
    // The same columns of three rows.
    Drag(bed, 0, 2, 2, 3, Qt::AltModifier);
    selected = twtest::Utf8(bed.display()->GetSelectedText(true, false));
    EXPECT_EQ(selected, "CD\n34\ncd");
    EXPECT_EQ(printed(), selected + "\n\f");
}

}  // namespace
