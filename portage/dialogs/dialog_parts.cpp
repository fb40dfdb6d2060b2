#include "portage/dialogs/dialog_parts.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QStyle>

#include "widgets/widgets/toolbar_pictures.h"

QLabel* PlainLabel(const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* PictureLabel(const char* resource, const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    QPixmap picture(resource);
    if (picture.isNull()) {
        // The program's resources hold none of the questions' pictures.
        const QStyle* style = parent ? parent->style() : QApplication::style();
        picture = ToolbarPicture(QString::fromLatin1(resource).section('/', -1), style).pixmap(32, 32);
    }
    label->setPixmap(picture);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* WarningIconLabel(const char* objectName, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setObjectName(objectName);
    QStyle* style = parent->style();
    int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, parent);
    icon->setPixmap(style->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, parent).pixmap(size, size));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return icon;
}

QFrame* SeparatorLine(const char* objectName, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(objectName);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QGridLayout* FormGrid(QWidget* parent)
{
    auto* grid = new QGridLayout(parent);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    return grid;
}
