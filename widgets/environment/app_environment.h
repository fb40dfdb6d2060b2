// Start-up environment of the graphical programs: the language variable,
// the user-interface language, the per-user folders.
#pragma once

#include "foundation/text/vstring.h"

class QObject;

// "LANG" becomes "en_US.UTF-8" unless it is set (also when set empty).
void SetDefaultLangEnvironment();
// The per-user folders of foundation's InitUserDataDirectories for the
// application's name.
void InitUserDataDirectories();
// "fr_CA" for a locale beginning "fr" in any case, else "en_US"; selects the
// message table. False, back on English and `language` unchanged, on failure.
bool SelectInterfaceLanguage(const char* configuredLocale, VString& language);
// Installs "<baseName>_<language>" from the translations folder when it loads.
void LoadTranslation(const wchar_t* baseName, const char* language, QObject* parent);

extern const char kTranslationsFolder[];   // "/usr/share/tarnwick/data"
