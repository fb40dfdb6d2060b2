/*
 * Carries a record as its raw bytes, and reading accepts it only when format name and size both
 * match, so a record must be plain data without pointers.
 */
#include "options/session_tree/tree_mime.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <cstring>

bool MakeMimeData(const void* record, size_t size, QMimeData** mime, const char* format)
{
    *mime = new QMimeData;
    (*mime)->setData(format, QByteArray(static_cast<const char*>(record), int(size)));
    return true;
}

bool ReadMimeData(void* buffer, size_t size, const QMimeData* mime, const char* format)
{
    if (!mime || !mime->hasFormat(format))
        return false;
    QByteArray data = mime->data(format);
    // Checked before the copy, as memcpy trusts `size` for both buffers.
    if (size_t(data.size()) != size)
        return false;
    memcpy(buffer, data.constData(), size);
    return true;
}

bool CopyToClipboard(const void* record, size_t size, const char* format)
{
    QMimeData* mime = nullptr;
    MakeMimeData(record, size, &mime, format);
    // The clipboard takes ownership of the object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    return true;
}

bool ReadFromClipboard(void* buffer, size_t size, const char* format)
{
    return ReadMimeData(buffer, size, QApplication::clipboard()->mimeData(QClipboard::Clipboard), format);
}
