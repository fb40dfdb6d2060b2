#include "portage/dialogs/about_dialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>

#include "portage/dialogs/dialog_parts.h"
#include "widgets/dialogs/application_name.h"

// Outside any namespace, as the resource initialiser requires: a static
// build of the library registers the banners by hand.
static void InitAboutBanners()
{
    Q_INIT_RESOURCE(about_banners);
}

namespace {

const char kWebSite[] = "https://www.tarnwick.example/";
const char kSupportPage[] = "https://www.tarnwick.example/support/";

QLabel* LinkLabel(const char* name, const QString& address, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setText(QString("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text.toHtmlEscaped()));
    // Opened here, so that only the allowed schemes leave the program.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, [](const QString& link) {
        if (AboutDialog::IsOpenableLink(link))
            QDesktopServices::openUrl(QUrl(link));
    });
    return label;
}

}  // namespace

bool AboutDialog::IsOpenableLink(const QString& link)
{
    QString scheme = QUrl(link).scheme().toLower();
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

AboutDialog::AboutDialog(const VVersionInfo& version, const char* release, QWidget* parent, const char* banner)
    : VDialog(parent)
{
    InitAboutBanners();
    setObjectName("AboutDialog");
    auto* outer = new QGridLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bannerLabel = new QLabel(this);
    bannerLabel->setObjectName("label");
    QPixmap picture(banner ? banner : ":/PortageQt/res/PortageBanner.bmp");
    if (!picture.isNull())
        bannerLabel->setPixmap(picture);
    bannerLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    outer->addWidget(bannerLabel, 0, 0);
    auto* inner = new QGridLayout;
    inner->setSpacing(6);
    inner->setContentsMargins(9, 9, 9, 9);
    outer->addLayout(inner, 1, 0);

    auto* versionLabel = new QLabel(this);
    versionLabel->setObjectName("plabelVersion");
    versionLabel->setWordWrap(true);
    // The release text is the program's own, but shown as plain text all the same.
    versionLabel->setTextFormat(Qt::PlainText);
    versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    versionLabel->setText(QString::fromUtf8(FormatVersionLine(version, release ? release : "").GetString()));
    inner->addWidget(versionLabel, 0, 0, 1, 4);
    auto* notice = new QLabel(tr("Copyright (c) Tarnwick Software. All rights reserved. This program is protected "
                                 "by copyright law and international treaties."),
                              this);
    notice->setObjectName("label_2");
    notice->setWordWrap(true);
    inner->addWidget(notice, 1, 0, 1, 4);
    auto* links = new QHBoxLayout;
    links->setSpacing(6);
    links->addWidget(LinkLabel("plabelHttpURL", kWebSite, kWebSite, this));
    links->addWidget(LinkLabel("plabelMailToURL", kSupportPage, tr("Contact Support"), this), 0,
                     Qt::AlignRight | Qt::AlignVCenter);
    inner->addLayout(links, 2, 0, 1, 4);
    inner->addWidget(SeparatorLine("line_2", this), 5, 0, 3, 4);
    inner->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 10, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName("pbtnbox");
    connect(buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QDialog::accept);
    inner->addWidget(buttons, 11, 3);
    setWindowTitle(tr("About ") + QString::fromUtf8(GetApplicationName()));
}
