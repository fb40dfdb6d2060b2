/*
 * Edits a single option, the certificate path, with the base class doing the work on whatever edit
 * the derived page supplies. The path is loaded into the edit once, browsing changes only the
 * edit, and UpdateData checks the text before it reaches the configuration.
 */
#include "options/global_options/tls_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/model/global_config.h"
#include "widgets/choosers/browse.h"
#include "widgets/environment/desktop_launcher.h"
#include "options/global_options/page_form.h"
#include "options/session_options/page_widgets.h"

// The edit comes from a virtual getter, so this must run after BuildForm and not from the base
// constructor, where the derived override is not yet in effect.
void GlobalSslPageBase::LoadPath()
{
    GetPathEdit()->setText(QString::fromUtf8(config_->GetText("Certificate Path").GetString()));
}

// The typed path is handed to the chooser. With a result other than 1 the edit keeps its text.
void GlobalSslPageBase::Browse()
{
    QLineEdit* edit = GetPathEdit();
    VString path;
    if (BrowseForCertificateFile(LineEditText(edit).GetString(), this, path) == 1)
        edit->setText(QString::fromUtf8(path.GetString()));
}

// The check comes before the write, so a refused path returns false and leaves the previously
// stored one in place.
bool GlobalSslPageBase::CheckAndStore()
{
    QLineEdit* edit = GetPathEdit();
    VString path = LineEditText(edit);
    if (!CheckCertificateFileEdit(edit, path.GetString()))
        return false;
    config_->SetText("Certificate Path", path.GetString());
    return true;
}

GlobalSslPage::GlobalSslPage(GlobalConfig* config) : GlobalSslPageBase(config)
{
    BuildForm();
    LoadPath();
    connect(browse_, &QToolButton::clicked, this, &GlobalSslPage::OnBrowse);
    connect(create_, &QPushButton::clicked, this, &GlobalSslPage::OnCreateCertificate);
    create_->setEnabled(false);
}

void GlobalSslPage::BuildForm()
{
    setObjectName("GlobalSslPage");
    setWindowTitle(tr("TLS:TLS"));
    QVBoxLayout* page = PageLayout(this);
    QGroupBox* group = FormGroup("Certi&ficate", "pgrpCertificate", this);
    auto* grid = FormGroupLayout<QGridLayout>(group);
    pathEdit_ = NamedWidget<QLineEdit>("peditPath", group);
    browse_ = NamedWidget<QToolButton>("pbtnBrowse", group);
    browse_->setText("...");
    create_ = TextWidget<QPushButton>("Create...", "pbtnCertificateCreate", group);
    grid->addWidget(BuddyLabel("&Path:", "", pathEdit_, group), 0, 0);
    grid->addWidget(pathEdit_, 0, 1);
    grid->addWidget(browse_, 0, 2);
    auto* createRow = new QHBoxLayout();
    createRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    createRow->addWidget(create_);
    // The row spans all three columns, so its spacer can push the button to the right edge of the
    // group.
    grid->addLayout(createRow, 1, 0, 1, 3);
    page->addWidget(group);
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    QWidget* order[] = {pathEdit_, browse_, create_};
    ChainTabOrder(order, sizeof order / sizeof order[0]);
}
