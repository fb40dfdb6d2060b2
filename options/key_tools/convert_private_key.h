// The main windows' command that writes a private key file of any format
// again as an OpenSSH private key with its ".pub".
#pragma once

class QWidget;

namespace SSH2 {

void ConvertPrivateKeyToOpenSSH(QWidget* parent);

}  // namespace SSH2
