/*
 * Builds a page that has only a title, read as UTF-8.
 */
#include "options/session_options/placeholder_pages.h"

SessionPlaceholderPage::SessionPlaceholderPage(const char* title)
{
    setWindowTitle(QString::fromUtf8(title));
}
