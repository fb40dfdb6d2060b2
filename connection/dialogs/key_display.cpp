/*
 * Looks up the fingerprint of one key file and adds one column to a key list's header; the two
 * functions share no state.
 */
#include "connection/dialogs/key_display.h"

#include <QTreeWidget>

#include "foundation/files/path_macros.h"
#include "ssh/auth/publickey_auth.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/library_settings.h"

bool GetKeyFileFingerprint(const char* path, VString& text, int kind)
{
    text.Empty();
    // Tested before the path is used, so false comes with an empty text.
    if (kind == SSH2::kFingerprintMd5 && SSH2::IsFipsModeEnabled())
        return false;
    VString expanded = ExpandPathMacros(VString(path ? path : ""), nullptr, nullptr, nullptr, 0);
    if (!expanded.IsEmpty())
        text = SSH2::GetKeyFileFingerprint(expanded.GetString(), kind, false);
    return true;
}

void AddHeaderColumn(QTreeWidget* tree, QStringList& labels, int column, const QString& label, int width, int number)
{
    // A label without an insert must skip arg(), which logs a warning.
    labels.append(number != 0 ? label.arg(number) : label);
    tree->setColumnWidth(column, width);
}
