#include "options/global_options/page_form.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "foundation/reports/report_message.h"

QVBoxLayout* PageLayout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setObjectName("playoutPage");
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
}

QGroupBox* FormGroup(const char* title, const char* name, QWidget* parent)
{
    auto* group = new QGroupBox(QObject::tr(title), parent);
    group->setObjectName(name);
    return group;
}

void ChainTabOrder(QWidget* const* widgets, size_t count)
{
    for (size_t i = 1; i < count; ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

VString LineEditText(const QLineEdit* edit) { return VString(edit->text().toUtf8().constData()); }

std::string OneLineMessage(uint32_t code)
{
    std::string text = GetMessageText(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}
