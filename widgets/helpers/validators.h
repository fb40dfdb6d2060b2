// Field validators of dialogs and option pages. Each shows the standard
// range message on the field's parent, focuses the field and answers false.
#pragma once

#include <cstdint>

class QLineEdit;
class QSpinBox;

const uint32_t kMessageIntegerRange = 0xE133000D;     // "Please enter an integer between %1 and %2."
const uint32_t kMessagePositiveInteger = 0xE1330016;  // "Enter a positive integer."

// Text that does not read as a number counts as 0; an empty field fails.
// `code` 0 means the range message; it gets min, max and `extra` as inserts.
bool ValidateIntEdit(QLineEdit* edit, int32_t min, int32_t max, uint32_t code = 0, int32_t extra = 0);
bool ValidateSpinBoxRange(QSpinBox* spin, int32_t min, int32_t max, uint32_t code = 0);
bool ValidateUIntEdit(QLineEdit* edit, uint32_t min, uint32_t max, uint32_t code = 0);
// 1 to 65535, written to `port`.
bool ValidatePortEdit(QLineEdit* edit, uint16_t& port);
