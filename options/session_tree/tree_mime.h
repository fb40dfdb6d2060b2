// Fixed-size records in drag data and on the system clipboard, under one
// format name.
#pragma once

#include <cstddef>

class QMimeData;

// A new mime data object (the caller's) holding the bytes; true.
bool MakeMimeData(const void* record, size_t size, QMimeData** mime, const char* format);
// True, with the bytes copied, when the data has the format and exactly
// `size` bytes; otherwise the buffer is left alone.
bool ReadMimeData(void* buffer, size_t size, const QMimeData* mime, const char* format);
bool CopyToClipboard(const void* record, size_t size, const char* format);
bool ReadFromClipboard(void* buffer, size_t size, const char* format);
