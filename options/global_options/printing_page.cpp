#include "options/global_options/printing_page.h"

#include <QGridLayout>

#include "options/helpers/print_plugin.h"

GlobalPrintingPage::GlobalPrintingPage(PrinterConfig* printer, bool printing)
{
    setObjectName("GlobalPrintingPage");
    setWindowTitle(tr("Printing:Global Printing"));
    auto* outer = new QGridLayout(this);
    outer->setObjectName("gridLayout_2");
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    auto* plugins = new QGridLayout;
    plugins->setObjectName("playoutPlugins");
    plugins->setSpacing(6);
    outer->addLayout(plugins, 0, 0);
    outer->setRowStretch(1, 1);

    m_panel = new PrintPlugin(printer, printing);
    plugins->addWidget(m_panel, 0, 0);
}

bool GlobalPrintingPage::UpdateData() { return m_panel->UpdateData(); }
