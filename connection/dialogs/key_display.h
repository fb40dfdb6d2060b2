// What the key dialogs show of keys: the fingerprint of a key file, and
// their lists' labelled, sized columns.
#pragma once

#include <QString>
#include <QStringList>

#include "foundation/text/vstring.h"
#include "ssh/keys/key_base.h"

class QTreeWidget;

// The fingerprint (`kind` SSH2::kFingerprintMd5, kFingerprintSha1 or
// kFingerprintSha256) of the public key in the file at `path` (path variables
// expanded); empty when the file cannot be read or holds none. False only
// for MD5 while FIPS mode is on.
bool GetKeyFileFingerprint(const char* path, VString& text, int kind);

// Appends the column's label to `labels` (the caller sets them as the
// header afterwards) and sizes the column; a non-zero `number` is the
// label's first insert.
void AddHeaderColumn(QTreeWidget* tree, QStringList& labels, int column, const QString& label, int width,
                     int number = 0);
