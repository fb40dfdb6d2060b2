// The question before a key with public exponent three is used: the
// warning of `code` naming `source`, where to read more, and whether to go on.
#pragma once

#include <cstdint>

class QWidget;

namespace SSH2 {

// True for Yes.
bool AskWeakExponentQuestion(QWidget* parent, uint32_t code, const char* source);

}  // namespace SSH2
