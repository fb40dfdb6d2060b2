// The session's Printing page: the choice between the global printer
// settings and the session's own, which the print panel edits. The panel
// works on a printer record made from the session's own settings; leaving
// the page writes it back while the session does not use the global ones.
#pragma once

#include <memory>

#include "widgets/property_tree/property_tree_page.h"

class PrintPlugin;
class PrinterConfig;
class QCheckBox;
class SessionConfig;

class SessionPrintingPage : public VPropertyTreePage {
    Q_OBJECT
public:
    // The dialog owns the session. `printing`: whether printer settings can
    // be edited at all.
    SessionPrintingPage(SessionConfig* session, bool printing);
    ~SessionPrintingPage() override;

    bool UpdateData() override;

public slots:
    // Written at once, not only when the page is left.
    void OnUseGlobalPrintSettings(bool checked);

private:
    SessionConfig* session_;
    bool printing_;
    std::unique_ptr<PrinterConfig> printer_;
    QCheckBox* m_useGlobal;
    PrintPlugin* m_panel;
};
