#include "widgets/helpers/validators.h"

#include <QLineEdit>
#include <QSpinBox>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"

namespace {

// The range message with each value formatted as a signed decimal.
void ShowRangeMessage(QWidget* field, uint32_t code, std::initializer_list<int32_t> values)
{
    VReportMessageParams message(code != 0 ? code : kMessageIntegerRange);
    for (int32_t value : values)
        message.AddFormattedArgument("%1!d!", (uint32_t)value);
    VReportMessageBox(field->parentWidget(), message, 0, nullptr);
    field->setFocus();
}

void Refuse(QLineEdit* edit, uint32_t code, std::initializer_list<int32_t> values)
{
    ShowRangeMessage(edit, code, values);
    edit->selectAll();
}

}  // namespace

bool ValidateIntEdit(QLineEdit* edit, int32_t min, int32_t max, uint32_t code, int32_t extra)
{
    QString text = edit->text();
    bool read = false;
    int32_t value = text.toInt(&read, 10);
    if (!read)
        value = 0;
    if (!text.isEmpty() && min <= value && value <= max)
        return true;
    Refuse(edit, code, {min, max, extra});
    return false;
}

bool ValidateSpinBoxRange(QSpinBox* spin, int32_t min, int32_t max, uint32_t code)
{
    int value = spin->value();
    if (min <= value && value <= max)
        return true;
    ShowRangeMessage(spin, code, {min, max});
    return false;
}

bool ValidateUIntEdit(QLineEdit* edit, uint32_t min, uint32_t max, uint32_t code)
{
    QString text = edit->text();
    bool read = false;
    uint32_t value = text.toUInt(&read, 10);
    if (!read)
        value = 0;
    if (!text.isEmpty() && min <= value && value <= max)
        return true;
    Refuse(edit, code, {(int32_t)min, (int32_t)max});
    return false;
}

bool ValidatePortEdit(QLineEdit* edit, uint16_t& port)
{
    QString text = edit->text();
    if (text.isEmpty()) {
        ShowRangeMessage(edit, kMessagePositiveInteger, {});
        return false;
    }
    bool read = false;
    ushort value = text.toUShort(&read, 10);
    if (read && value != 0) {
        port = value;
        return true;
    }
    Refuse(edit, 0, {1, 65535});
    return false;
}
