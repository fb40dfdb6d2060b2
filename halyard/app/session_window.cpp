#include "halyard/app/session_window.h"

#include <QTabWidget>

#include "config/model/connect_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/session/term_doc.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"

namespace Halyard {

SessionWindow::SessionWindow(int maxColumns, QWidget* parent) : QMainWindow(parent)
{
    setObjectName("SessionWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Halyard");
    m_frame.SetMaxColumns(maxColumns);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("sessionTabs");
    m_tabs->setDocumentMode(true);
    setCentralWidget(m_tabs);
    resize(800, 520);
}

SessionWindow::~SessionWindow()
{
    // The views go before the frame they report to.
    while (m_tabs->count() > 0) {
        QWidget* tab = m_tabs->widget(0);
        m_tabs->removeTab(0);
        delete tab;
    }
}

bool SessionWindow::OpenSession(SessionConfig* config, VReportMessageParams& report)
{
    TerminalConfig& terminal = config->GetTerminalConfig();
    int rows = terminal.m_rows.GetValue(), columns = terminal.m_cols.GetValue();
    auto* view = new TermView(config, &m_frame, rows > 0 ? rows : 24, columns > 0 ? columns : 80);
    auto* tab = new TermViewTab(view);
    // A saved session by its name; one made on the command line by its host.
    VString title = config->GetSessionName();
    IConnectConfig* connect = config->GetTerminalConnectConfig();
    if ((title.IsEmpty() || config->GetSessionPath() == "Default") && connect && !connect->GetHostName().IsEmpty())
        title = connect->GetHostName();
    int index = m_tabs->addTab(tab, QString::fromUtf8(title.GetString()));
    m_tabs->setCurrentIndex(index);
    setWindowTitle(QString::fromUtf8(title.GetString()) + " - Halyard");
    view->setFocus();
    return view->GetDocument()->Connect(report);
}

int SessionWindow::GetSessionCount() const
{
    return m_tabs->count();
}

}  // namespace Halyard
