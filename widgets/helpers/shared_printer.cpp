#include "widgets/helpers/shared_printer.h"

#include <QCoreApplication>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

std::shared_ptr<QPrinter>& Holder()
{
    static std::shared_ptr<QPrinter> printer;
    return printer;
}

// The printer's engine needs the application object: ours goes before it.
void ReleaseAtExit()
{
    Holder().reset();
}

void InstallRelease()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    qAddPostRoutine(ReleaseAtExit);
}

}  // namespace

std::shared_ptr<QPrinter> MakeDefaultPrinter()
{
    auto made = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (QPrinterInfo::availablePrinters().isEmpty())
        made->setOutputFormat(QPrinter::PdfFormat);
    return made;
}

std::shared_ptr<QPrinter> SharedPrinter()
{
    if (!Holder())
        ReplaceSharedPrinter(MakeDefaultPrinter());
    return Holder();
}

bool HasSharedPrinter()
{
    return Holder() != nullptr;
}

void ReplaceSharedPrinter(std::shared_ptr<QPrinter> printer)
{
    InstallRelease();
    Holder() = std::move(printer);
}
