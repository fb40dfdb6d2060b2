/*
 * Asks for confirmation before many sessions open, unless a global option has switched the
 * question off. The option is read before the dialog is built, and the same option object is
 * passed in so that the check box can write to it.
 */
#include "options/session_manager/multi_connect_warning.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "config/model/global_config.h"
#include "config/profile_values.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/helpers/string_bridges.h"

namespace {

// Used both to read the flag and to find the option object, so the check box changes the very
// setting that is tested on the next run.
const char kSuppressOption[] = "Suppress Multiple Sessions Warning";

}  // namespace

MultiConnectWarningDialog::MultiConnectWarningDialog(VProfile<bool>* suppress, int count, QWidget* parent)
    : VDialog(parent), m_suppress(suppress)
{
    setObjectName("MultiConnectWarningDialog");
    setWindowTitle(ToQString(GetApplicationName()));
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");

    auto* icon = new QLabel(this);
    icon->setObjectName("plabelIcon");
    int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignTop);

    // The wording is "more than", so the number must be the limit and not the number of sessions
    // selected: a limit of 10 gives "more than 10 sessions".
    auto* text = new QLabel(tr("You have selected more than %1 sessions to open.").arg(count), this);
    text->setObjectName("plabelWarningText");
    text->setTextFormat(Qt::PlainText);
    grid->addWidget(text, 0, 1, 1, 2);

    auto* check = new QCheckBox(tr("Do not display this warning again"), this);
    check->setObjectName("pchkSuppressWarning");
    grid->addWidget(check, 1, 1, 1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("pbtnboxContinueCancel");
    QPushButton* go = buttons->button(QDialogButtonBox::Ok);
    go->setText(tr("Continue"));
    go->setDefault(true);
    grid->addWidget(buttons, 2, 2);

    connect(check, &QCheckBox::toggled, this, &MultiConnectWarningDialog::OnSuppressWarning);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { EndDialog(kResultCancel); });
    go->setFocus();
}

void MultiConnectWarningDialog::OnSuppressWarning(bool checked)
{
    // Without an option object the box can still be toggled, but nothing is stored.
    if (m_suppress)
        m_suppress->SetValue(checked);
}

// The first parameter is unnamed because it plays no part here; the decision to ask by count
// belongs to the caller.
bool RunMultiConnectWarning(int, int limit, QWidget* parent)
{
    GlobalConfig* global = GetGlobalConfig();
    if (global->GetFlag(kSuppressOption))
        return true;
    // The cast is unchecked, so the option of this name must be registered as a boolean one.
    auto* suppress = static_cast<VProfile<bool>*>(global->FindOption(kSuppressOption));
    MultiConnectWarningDialog dialog(suppress, limit, parent);
    return dialog.DoModal() == kResultOk;
}
