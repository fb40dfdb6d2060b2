// The global Printing page: a frame around the print panel over the printer
// settings every session uses unless it has its own.
#pragma once

#include "widgets/property_tree/property_tree_page.h"

class PrintPlugin;
class PrinterConfig;

class GlobalPrintingPage : public VPropertyTreePage {
    Q_OBJECT
public:
    // The record is the dialog's and outlives the page; without `printing`
    // the panel shows it greyed and writes nothing.
    GlobalPrintingPage(PrinterConfig* printer, bool printing);

    bool UpdateData() override;

private:
    PrintPlugin* m_panel;
};
