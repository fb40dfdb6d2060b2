#include "options/session_tree/session_tree_host.h"

namespace {

SessionOptionsCallback g_sessionOptions = nullptr;
SessionTreeDialogs g_dialogs;
QStringList g_siblingPrefix;

}  // namespace

void SetSessionOptionsCallback(SessionOptionsCallback callback) { g_sessionOptions = callback; }
SessionOptionsCallback GetSessionOptionsCallback() { return g_sessionOptions; }
void SetSessionTreeDialogs(const SessionTreeDialogs& dialogs) { g_dialogs = dialogs; }
const SessionTreeDialogs& GetSessionTreeDialogs() { return g_dialogs; }
void SetSiblingLaunchPrefix(const QStringList& prefix) { g_siblingPrefix = prefix; }
QStringList GetSiblingLaunchPrefix() { return g_siblingPrefix; }
