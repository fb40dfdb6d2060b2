/*
 * Sets up the language variable, the message table, Qt translations and user folders at start-up.
 */
#include "widgets/environment/app_environment.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QTranslator>

#include "foundation/files/user_data_dirs.h"
#include "foundation/reports/message_table.h"
#include "widgets/dialogs/application_name.h"

const char kTranslationsFolder[] = "/usr/share/tarnwick/data";

void SetDefaultLangEnvironment()
{
    // The last argument 0 keeps a value that is already there.
    setenv("LANG", "en_US.UTF-8", 0);
}

void InitUserDataDirectories()
{
    // Calls the overload that takes a VString, not itself.
    InitUserDataDirectories(VString(GetApplicationName()));
}

bool SelectInterfaceLanguage(const char* configuredLocale, VString& language)
{
    // Only two letters count, so "fr_FR" also selects "fr_CA". The second is read only after an f,
    // so an empty locale is not read past its end.
    const char* chosen = "en_US";
    if (configuredLocale && (configuredLocale[0] == 'f' || configuredLocale[0] == 'F') &&
        (configuredLocale[1] == 'r' || configuredLocale[1] == 'R'))
        chosen = "fr_CA";
    if (SetMessageLanguage(chosen, GetOwnMessageModule())) {
        language = chosen;
        return true;
    }
    SetMessageLanguage("en_US", GetOwnMessageModule());
    return false;
}

void LoadTranslation(const wchar_t* baseName, const char* language, QObject* parent)
{
    auto* translator = new QTranslator(parent);
    QString name = QString::fromWCharArray(baseName) + "_" + QString::fromUtf8(language);
    // When loading fails nothing is installed, and the texts stay as they are in the program.
    if (translator->load(name, QString::fromUtf8(kTranslationsFolder)))
        QCoreApplication::installTranslator(translator);
}
