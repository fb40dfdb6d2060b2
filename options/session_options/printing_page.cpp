/*
 * Lets a session use the global print settings or edit its own through a print panel. The
 * constructor copies the session's values into printer_, and the panel works on that record. The
 * check box writes its flag to the session at once, and UpdateData reads the flag from there to
 * decide whether the record is copied back.
 */
#include "options/session_options/printing_page.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "config/model/printer_config.h"
#include "config/model/session_config.h"
#include "widgets/tab_order.h"
#include "options/helpers/print_plugin.h"
#include "options/session_options/page_widgets.h"

SessionPrintingPage::SessionPrintingPage(SessionConfig* session, bool printing)
    : session_(session), printing_(printing), printer_(std::make_unique<PrinterConfig>())
{
    setObjectName("SessionPrintingPage");
    setWindowTitle(tr("Printing:Session Printing"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QVBoxLayout;
    top->setObjectName("layout");
    m_useGlobal = NamedWidget<QCheckBox>("pchkUseGlobalPrintSettings", this);
    m_useGlobal->setText(tr("&Use global print settings"));
    top->addWidget(m_useGlobal);
    column->addLayout(top);

    const TerminalConfig& t = session->GetTerminalConfig();
    // The record is filled before the panel is created on it, so the panel starts from the
    // session's values.
    printer_->SetPrinterName(t.m_printerName.GetValue().GetString());
    printer_->SetMargins(t.m_pageMargins.GetValue());
    printer_->SetFont(t.m_printerFont.GetValue());
    printer_->SetPassThroughDisabled(t.m_disablePassThrough.GetValue());
    printer_->SetPassThroughBuffered(t.m_bufferPassThrough.GetValue());
    printer_->SetBlackOnWhiteForced(t.m_forceBlackOnWhite.GetValue());
    m_panel = new PrintPlugin(printer_.get(), printing);
    auto* plugins = new QVBoxLayout;
    plugins->setObjectName("playoutPlugins");
    plugins->addWidget(m_panel);
    column->addLayout(plugins);
    column->addStretch();

    QWidget* first = nullptr;
    QWidget* last = nullptr;
    FindFocusChainEnds(m_panel, first, last);
    if (first && last)
        ChainTabOrder(m_useGlobal, first, first, last, m_useGlobal);

    const bool useGlobal = t.m_useGlobalPrint.GetValue();
    // Set before the signal is connected, so the handler is then called by hand. An unchecked
    // start would emit no signal anyway, and the panel would not get its state.
    m_useGlobal->setChecked(useGlobal);
    m_useGlobal->setEnabled(printing);
    OnUseGlobalPrintSettings(useGlobal);
    connect(m_useGlobal, &QCheckBox::toggled, this, &SessionPrintingPage::OnUseGlobalPrintSettings);
}

// Qt deletes child widgets in the base destructor, which runs after printer_ is destroyed with the
// other members. Deleting the panel here also takes it out of the parent's children, so it is not
// deleted twice.
SessionPrintingPage::~SessionPrintingPage()
{
    // The panel refers to the record: gone first.
    delete m_panel;
}

void SessionPrintingPage::OnUseGlobalPrintSettings(bool checked)
{
    session_->GetTerminalConfig().m_useGlobalPrint.SetValue(checked);
    // The panel can be used only if printing is available and the global settings are off.
    m_panel->SetControlsEnabled(printing_ && !checked);
}

bool SessionPrintingPage::UpdateData()
{
    TerminalConfig& t = session_->GetTerminalConfig();
    // The session's own values stay as stored while the global ones are in use.
    if (t.m_useGlobalPrint.GetValue())
        return true;
    // Without printing the panel still has its say on leaving the page, but nothing is copied into
    // the session.
    if (!printing_)
        return m_panel->UpdateData();
    if (!m_panel->UpdateData())
        return false;
    // Reached only after the panel has accepted its input. A setting added to the record needs a
    // line here and one in the constructor.
    t.m_printerName.SetValue(printer_->GetPrinterName());
    t.m_pageMargins.SetValue(printer_->GetMargins());
    t.m_printerFont.SetFont(printer_->GetFont());
    t.m_disablePassThrough.SetValue(printer_->IsPassThroughDisabled());
    t.m_bufferPassThrough.SetValue(printer_->IsPassThroughBuffered());
    t.m_forceBlackOnWhite.SetValue(printer_->IsBlackOnWhiteForced());
    return true;
}
