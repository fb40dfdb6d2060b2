// Questions the SSH option pages ask before a risky setting is taken.
#pragma once

#include <QString>

class QWidget;
class SSH2GlobalConfig;

// Sessions without encryption ("none" cipher) or without integrity
// ("none" MAC): false when the user answered No.
bool ConfirmWeakAlgorithms(bool noCipher, bool noMac);

// A principal name built from a DNS look-up ("$(FQDN)") can be spoofed:
// the warning unless the user suppressed it; true when it was accepted or
// not needed. The suppression is stored whichever button ended it.
bool ConfirmInsecureDnsSpn(QWidget* parent, const QString& spn, SSH2GlobalConfig* global);
