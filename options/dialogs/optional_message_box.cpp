#include "options/dialogs/optional_message_box.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "widgets/dialogs/application_name.h"

OptionalMessageBoxBase::OptionalMessageBoxBase(const QString& checkBoxText, VProfile<bool>* setting, int iconKind,
                                               int defaultButton)
    : m_checkBoxText(checkBoxText.isEmpty() ? QObject::tr("&Do not display this message again") : checkBoxText),
      m_setting(setting),
      m_iconKind(iconKind),
      m_defaultButton(defaultButton)
{
}

int OptionalMessageBoxBase::GetDefaultButtonIndex() const
{
    if (m_defaultButton == kOptionalDefaultFirst)
        return 0;
    return m_defaultButton == kOptionalDefaultSecond ? 1 : -1;
}

void OptionalMessageBoxBase::OnShowDialog(bool checked)
{
    if (m_setting != nullptr)
        *m_setting = checked;
}

namespace {

const int kWidestText = 560;

}  // namespace

OptionalMessageBox::OptionalMessageBox(QWidget* parent, const QString& message, const QString& checkBoxText,
                                       VProfile<bool>* setting, const QString& firstButtonCaption,
                                       bool showSecondButton, int iconKind, int defaultButton)
    : VDialog(parent), OptionalMessageBoxBase(checkBoxText, setting, iconKind, defaultButton)
{
    setObjectName("OptionalMessageBox");
    setWindowTitle(QString::fromUtf8(GetApplicationName()));
    auto* grid = new QGridLayout(this);

    m_icon = new QLabel(this);
    m_icon->setObjectName("plabelIcon");
    QStyle::StandardPixmap pixmap = QStyle::SP_CustomBase;
    switch (GetIconKind()) {
    case kOptionalIconWarning: pixmap = QStyle::SP_MessageBoxWarning; break;
    case kOptionalIconInformation: pixmap = QStyle::SP_MessageBoxInformation; break;
    case kOptionalIconQuestion: pixmap = QStyle::SP_MessageBoxQuestion; break;
    default: break;
    }
    if (pixmap != QStyle::SP_CustomBase) {
        int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        m_icon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(size, size));
    }
    grid->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);

    m_message = new QLabel(this);
    m_message->setObjectName("plabelMessageText");
    // The text may carry names the user typed: never markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setText(message);
    // Lines broken by the text itself stay whole up to a readable width, and
    // the box grows to the height the wrapped text needs.
    int widest = 0;
    for (const QString& line : message.split('\n'))
        widest = std::max(widest, m_message->fontMetrics().horizontalAdvance(line));
    m_message->setMinimumWidth(std::min(widest + 2, kWidestText));
    grid->addWidget(m_message, 0, 1);
    grid->setSizeConstraint(QLayout::SetMinimumSize);

    m_check = new QCheckBox(GetCheckBoxText(), this);
    m_check->setObjectName("pchkShowDialog");
    m_check->setChecked(IsInitiallyChecked());
    grid->addWidget(m_check, 1, 1);

    m_buttons = new QDialogButtonBox(Qt::Vertical, this);
    m_buttons->setObjectName("pbtnbox");
    m_first = m_buttons->addButton(QDialogButtonBox::Yes);
    m_first->setText(firstButtonCaption);
    m_second = m_buttons->addButton(QDialogButtonBox::No);
    m_second->setVisible(showSecondButton);
    grid->addWidget(m_buttons, 0, 2, 2, 1);
    int index = GetDefaultButtonIndex();
    if (index >= 0) {
        QPushButton* chosen = index == 0 ? m_first : m_second;
        chosen->setDefault(true);
        chosen->setFocus();
    }

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_check, &QCheckBox::toggled, this, &OptionalMessageBox::OnShowDialog);
}
