#include "portage/dialogs/hierarchy_notice_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>

#include "portage/dialogs/dialog_parts.h"

HierarchyDetectionFailedDialog::HierarchyDetectionFailedDialog(const char* sessionName, bool showChoice,
                                                               QWidget* parent)
    : VDialog(parent)
{
    setObjectName("HierarchyDetectionFailedDialog");
    setWindowTitle(tr("Determining Directory Tree Failed"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(WarningIconLabel("plblWarningIcon", this), 0, 0);
    auto* intro = new QLabel(
        tr("The file system hierarchy used on the following remote system could not be detected:"), this);
    intro->setObjectName("plblHierarchyNotDetected");
    intro->setWordWrap(true);
    grid->addWidget(intro, 0, 1, 1, 2);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0, 4, 1);
    // Plain text and no buddy: every character of the name shows, "&" too.
    QLabel* name = PlainLabel("plblRemoteSessionName", this);
    name->setText(QString::fromUtf8(sessionName ? sessionName : ""));
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name->setIndent(20);
    grid->addWidget(name, 1, 1);
    auto* warning = new QLabel(
        tr("The tree view will not be available for this session, and directory caching will be disabled."), this);
    warning->setObjectName("plblHierarchWarning");
    warning->setWordWrap(true);
    grid->addWidget(warning, 2, 1, 1, 2);
    m_choice = new QCheckBox(tr("Disable directory tree detection for this session"), this);
    m_choice->setObjectName("pchkDisableDirectory");
    m_choice->setVisible(showChoice);
    grid->addWidget(m_choice, 3, 1, 1, 2);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 4, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName("pbtnbox");
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 4, 2);
    setMinimumWidth(420);
}

void HierarchyDetectionFailedDialog::OnOK()
{
    m_disableDetection = !m_choice->isHidden() && m_choice->isChecked();
    VDialog::OnOK();
}
