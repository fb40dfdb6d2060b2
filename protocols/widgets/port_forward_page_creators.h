// How the SSH2 page set makes its two port-forward pages: the pages live in
// the configuration dialogs above this library, which install their
// creators at start-up. Without them the set shows stand-in pages.
#pragma once

#include <cstdint>

#include "config/profile_values.h"

class IConnectConfig;
class ProfilePortForwardTable;
class QWidget;
class VPropertyTreePage;

using LocalForwardPageCreator = VPropertyTreePage* (*)(QWidget* parent, ProfilePortForwardTable* table,
                                                       VProfile<bool>* requestShell);
using RemoteForwardPageCreator = VPropertyTreePage* (*)(QWidget* parent, ProfilePortForwardTable* table,
                                                        IConnectConfig* config, uint8_t flag);

struct PortForwardPageCreators {
    LocalForwardPageCreator local = nullptr;
    RemoteForwardPageCreator remote = nullptr;
};

void SetPortForwardPageCreators(const PortForwardPageCreators& creators);
const PortForwardPageCreators& GetPortForwardPageCreators();
