#include "options/session_options/emacs_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "options/session_options/page_widgets.h"

namespace {
const int kIndent = 16;
}  // namespace

SessionEmacsPage::SessionEmacsPage(SessionConfig* session)
{
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setWindowTitle(tr("Emacs:Emacs Compatibility"));
    setObjectName("SessionEmacsPage");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    auto* description = NamedWidget<QLabel>("plabelDescription", group);
    description->setText(tr("If you commonly use Emacs, you can configure your session to use the ALT key as the "
                            "meta key.  However, this will affect your ability to use the ALT key combinations to "
                            "access menus. "));
    description->setWordWrap(true);
    auto* altGr = NamedWidget<QLabel>("label", group);
    altGr->setText(tr("Also, many international keyboards have an ALTGR key which uses the same keyboard code as "
                      "CTRL+ALT."));
    altGr->setWordWrap(true);
    emacsMode_ = NamedWidget<QCheckBox>("pchkEmacsMode", group);
    emacsMode_->setText(tr("&Use ALT as meta key"));
    preserveAltGr_ = NamedWidget<QCheckBox>("pchkPreserveAltGr", group);
    preserveAltGr_->setText(tr("&Preserve ALTGR international key"));
    eightBit_ = NamedWidget<QRadioButton>("pradioUseEightBit", group);
    eightBit_->setText(tr("Us&e 8th bit for meta key (requires termcap support)"));
    escape_ = NamedWidget<QRadioButton>("pradioSendEscape", group);
    escape_->setText(tr("&Send escape for meta key"));
    grid->addWidget(description, 0, 0, 1, 2);
    grid->addWidget(altGr, 1, 0, 1, 2);
    grid->addWidget(emacsMode_, 2, 0, 1, 2);
    grid->addWidget(preserveAltGr_, 3, 1);
    grid->addWidget(eightBit_, 4, 1);
    grid->addWidget(escape_, 5, 1);
    grid->setColumnMinimumWidth(0, kIndent);
    grid->setColumnStretch(1, 1);
    column->addWidget(group);
    column->addStretch();
    setTabOrder(emacsMode_, preserveAltGr_);
    setTabOrder(preserveAltGr_, eightBit_);
    setTabOrder(eightBit_, escape_);

    TerminalConfig& t = session->GetTerminalConfig();
    emacsMode_->setChecked(t.m_emacsMode.GetValue());
    preserveAltGr_->setChecked(t.m_preserveAltGr.GetValue());
    (t.m_emacsMode8Bit.GetValue() ? eightBit_ : escape_)->setChecked(true);
    OnEmacsMode(emacsMode_->isChecked());
    connect(emacsMode_, &QCheckBox::toggled, this, &SessionEmacsPage::OnEmacsMode);
}

SessionEmacsPage::~SessionEmacsPage() = default;

void SessionEmacsPage::OnEmacsMode(bool checked)
{
    preserveAltGr_->setEnabled(checked);
    eightBit_->setEnabled(checked);
    escape_->setEnabled(checked);
}

bool SessionEmacsPage::OnSetActive()
{
    TerminalConfig& t = session_->GetTerminalConfig();
    bool tn3270 = t.m_emulation.GetValue() == "TN3270";
    emacsMode_->setEnabled(!tn3270);
    OnEmacsMode(!tn3270 && t.m_emacsMode.GetValue());
    return VPropertyTreePage::OnSetActive();
}

bool SessionEmacsPage::UpdateData()
{
    TerminalConfig& t = session_->GetTerminalConfig();
    t.m_emacsMode.SetValue(emacsMode_->isChecked());
    t.m_preserveAltGr.SetValue(preserveAltGr_->isChecked());
    t.m_emacsMode8Bit.SetValue(!escape_->isChecked());
    return true;
}
