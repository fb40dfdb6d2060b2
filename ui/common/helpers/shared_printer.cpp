#include "ui/common/helpers/shared_printer.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

QPrinter* SharedPrinter()
{
    static std::unique_ptr<QPrinter> printer = [] {
        auto made = std::make_unique<QPrinter>();
        if (QPrinterInfo::availablePrinters().isEmpty())
            made->setOutputFormat(QPrinter::PdfFormat);
        return made;
    }();
    return printer.get();
}

bool SelectSharedPrinter(const QString& name)
{
    QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return false;
    QPrinter* printer = SharedPrinter();
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setPrinterName(name);
    return true;
}
