/*
 * Joins the ANSI colour panel to the configuration through a copy of the colour table: the
 * constructor reads the copy, the panel edits it by pointer and UpdateData stores it.
 */
#include "options/global_options/global_ansi_color_page.h"

#include <QGridLayout>

#include "config/model/global_config.h"
#include "options/session_options/ansi_color_panel.h"

GlobalAnsiColorPage::GlobalAnsiColorPage(GlobalConfig& config)
    : config_(config), table_(config.GetColors("ANSI Color RGB"))
{
    setObjectName("GlobalAnsiColorPage");
    setWindowTitle(tr("ANSI Color:ANSI Color"));
    auto* outer = new QGridLayout(this);
    outer->setObjectName("gridLayout_2");
    outer->setContentsMargins(0, 0, 0, 0);
    auto* plugins = new QGridLayout;
    plugins->setObjectName("playoutPlugins");
    outer->addLayout(plugins, 0, 0);
    panel_ = new AnsiColorPlugin(this, &config, &table_);
    plugins->addWidget(panel_, 0, 0);
}

bool GlobalAnsiColorPage::UpdateData()
{
    // Has to run before SetColors, so that the panel's edits are in the table when it is stored.
    bool ok = panel_->UpdateData();
    config_.SetColors("ANSI Color RGB", table_);
    return ok;
}
