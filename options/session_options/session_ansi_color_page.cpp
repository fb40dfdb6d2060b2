/*
 * Switches a session between the global ANSI colours and its own table. The constructor gives the
 * panel a pointer to the table inside the session's settings. The check box handler stores the
 * choice and enables or greys the panel, and UpdateData goes by the stored choice.
 */
#include "options/session_options/session_ansi_color_page.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "widgets/tab_order.h"
#include "options/session_options/ansi_color_panel.h"
#include "options/session_options/page_widgets.h"

SessionAnsiColorPage::SessionAnsiColorPage(SessionConfig* session, GlobalConfig* global)
{
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setObjectName("SessionAnsiColorPage");
    setWindowTitle(tr("ANSI Color:ANSI Color"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QVBoxLayout;
    top->setObjectName("layout");
    useGlobal_ = NamedWidget<QCheckBox>("pchkUseGlobalAnsiColors", this);
    useGlobal_->setText(tr("&Use global ANSI color settings"));
    top->addWidget(useGlobal_);
    column->addLayout(top);

    TerminalConfig& t = session->GetTerminalConfig();
    // The panel keeps working on the table in place, so the session has to outlive it; the
    // reference taken above sees to that.
    panel_ = new AnsiColorPlugin(this, global, &t.m_ansiColors.GetValue());
    auto* plugins = new QVBoxLayout;
    plugins->setObjectName("playoutPlugins");
    plugins->addWidget(panel_);
    column->addLayout(plugins);
    column->addStretch();
    QWidget* first = nullptr;
    QWidget* last = nullptr;
    FindFocusChainEnds(panel_, first, last);
    if (first && last)
        ChainTabOrder(useGlobal_, first, first, last, useGlobal_);

    bool useGlobal = t.m_useGlobalAnsiColors.GetValue();
    // The signal is connected only below, so the panel's state is set by hand and opening the page
    // writes nothing to the session.
    useGlobal_->setChecked(useGlobal);
    panel_->EnableControls(!useGlobal);
    connect(useGlobal_, &QCheckBox::toggled, this, &SessionAnsiColorPage::OnUseGlobalAnsiColors);
}

// Without this the panel would go in the base destructor, after session_ had already given up its
// reference.
SessionAnsiColorPage::~SessionAnsiColorPage()
{
    // The panel points into the session's table: gone first.
    delete panel_;
}

void SessionAnsiColorPage::OnUseGlobalAnsiColors(bool checked)
{
    session_->GetTerminalConfig().m_useGlobalAnsiColors.SetValue(checked);
    panel_->EnableControls(!checked);
}

bool SessionAnsiColorPage::UpdateData()
{
    // With the global colours in use the page can be left at once, and the panel is not asked to
    // write the session's table.
    if (session_->GetTerminalConfig().m_useGlobalAnsiColors.GetValue())
        return true;
    return panel_->UpdateData();
}
