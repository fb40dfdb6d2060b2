#include "options/global_options/web_browser_page.h"

#include <QFont>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

GlobalWebBrowserPage::GlobalWebBrowserPage()
{
    setObjectName("GlobalWebBrowserPage");
    setWindowTitle(tr("Web Browser:Web Browser Setup"));
    auto* page = new QVBoxLayout(this);
    page->setObjectName("playoutPage");
    page->setContentsMargins(11, 11, 11, 11);
    page->setSpacing(6);
    auto* label = new QLabel(tr("Web Browser Page"), this);
    label->setObjectName("plbl");
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    page->addWidget(label);
    page->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}
