#include "config/model/config_folders.h"

#include <QSettings>

#include <unistd.h>

#include <cstring>

#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/directory.h"
#include "foundation/files/path_macros.h"
#include "foundation/files/paths.h"

namespace {

const char kConfigPath[] = "Config Path";
const char kPersonalDataPath[] = "Personal Data Path";
const char kStoreSeparately[] = "Store Personal Data Separately";
const char kDoMigration[] = "Do Personal Data Migration";
const char kDoMerge[] = "Do Personal Data Merge";

QString Application(const char* application)
{
    return QString::fromUtf8(application ? application : "");
}

VString FromSettings(const QVariant& value)
{
    return VString(value.toString().toUtf8().constData());
}

VString ReadText(const char* application, const char* key)
{
    QSettings settings(QString::fromUtf8(kOrganizationName), Application(application));
    return FromSettings(settings.value(QString::fromUtf8(key)));
}

bool ReadFlag(const char* application, const char* key)
{
    QSettings settings(QString::fromUtf8(kOrganizationName), Application(application));
    return settings.value(QString::fromUtf8(key), false).toBool();
}

void Write(const char* application, const char* key, const QVariant& value)
{
    QSettings settings(QString::fromUtf8(kOrganizationName), Application(application));
    settings.setValue(QString::fromUtf8(key), value);
}

QString Text(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

// Written for this program, then for the partner when asked and there is one.
void WriteBoth(const char* key, const QVariant& value, bool alsoPartner)
{
    Write(GetApplicationName(), key, value);
    VString partner;
    if (alsoPartner && GetPartnerProductName(partner))
        Write(partner.GetString(), key, value);
}

bool IsFolder(const VString& path)
{
    return !path.IsEmpty() && VPathStatus(path.GetString()).IsDirectory();
}

}  // namespace

VString ReadConfigPath(const char* application) { return ReadText(application, kConfigPath); }
VString ReadPersonalDataPathValue(const char* application) { return ReadText(application, kPersonalDataPath); }

VString ReadPersonalDataPath(const char* application, const VString& configFolder, bool& usedDefault)
{
    QSettings settings(QString::fromUtf8(kOrganizationName), Application(application));
    usedDefault = !settings.contains(QString::fromUtf8(kPersonalDataPath));
    if (usedDefault)
        return configFolder + ".personal";
    return FromSettings(settings.value(QString::fromUtf8(kPersonalDataPath)));
}

bool ReadStorePersonalDataSeparately(const char* application) { return ReadFlag(application, kStoreSeparately); }
bool ReadDoPersonalDataMigration(const char* application) { return ReadFlag(application, kDoMigration); }
bool ReadDoPersonalDataMerge(const char* application) { return ReadFlag(application, kDoMerge); }

void WriteConfigPath(const char* application, const char* path) { Write(application, kConfigPath, Text(path)); }
void WritePersonalDataPath(const char* application, const char* path)
{
    Write(application, kPersonalDataPath, Text(path));
}
void WriteStorePersonalDataSeparately(const char* application, bool on) { Write(application, kStoreSeparately, on); }
void WriteDoPersonalDataMigration(const char* application, bool on) { Write(application, kDoMigration, on); }
void WriteDoPersonalDataMerge(const char* application, bool on) { Write(application, kDoMerge, on); }

void SetConfigPath(const char* path, bool force)
{
    WriteConfigPath(GetApplicationName(), path);
    VString partner;
    if (GetPartnerProductName(partner) && (force || ReadConfigPath(partner.GetString()).IsEmpty()))
        WriteConfigPath(partner.GetString(), path);
}

void SetPersonalDataPath(const char* path, bool alsoPartner) { WriteBoth(kPersonalDataPath, Text(path), alsoPartner); }
void SetStorePersonalDataSeparately(bool on, bool alsoPartner) { WriteBoth(kStoreSeparately, on, alsoPartner); }
void SetDoPersonalDataMigration(bool on, bool alsoPartner) { WriteBoth(kDoMigration, on, alsoPartner); }
void SetDoPersonalDataMerge(bool on, bool alsoPartner) { WriteBoth(kDoMerge, on, alsoPartner); }

bool ResolveConfigFolder(const VString& given, VString& folder)
{
    VString home;
    if (given.IsEmpty() && !GetHomeFolder(home))
        home.Empty();
    return ResolveConfigFolderUnder(home, given, folder);
}

bool ResolveConfigFolderUnder(const VString& home, const VString& given, VString& folder)
{
    folder = given;
    if (!folder.IsEmpty()) {
        // Taken from the current folder once, before anything derived from
        // it is stored: a later run elsewhere must not read another folder.
        char current[4096];
        if (!IsAnchoredPath(folder) && getcwd(current, sizeof current))
            folder = MakeAbsolutePath(folder, VString(current));
        return true;
    }
    const char* application = GetApplicationName();
    VString partner;
    bool hasPartner = GetPartnerProductName(partner);
    if (home.IsEmpty() || !application || !*application)
        return false;
    VString userData = CombinePath(CombinePath(home, VString(".tarnwick")), VString(application));
    if (hasPartner && !IsFolder(userData)) {
        VString candidate = userData;
        ReplaceApplicationNameInFileName(candidate, application, partner.GetString());
        if (IsFolder(candidate))
            userData = candidate;
    }
    SetUserConfigFolder(userData);

    VString path = ReadConfigPath(application);
    bool fromPartner = false;
    if (path.IsEmpty() && hasPartner) {
        path = ReadConfigPath(partner.GetString());
        fromPartner = !path.IsEmpty();
    }
    bool madeDefault = false;
    if (path.IsEmpty()) {
        VString user;
        if (!GetUserConfigFolder(user))
            return false;
        path = CombinePath(user, VString("Config"));
        madeDefault = true;
    }
    if (madeDefault || fromPartner)
        SetConfigPath(path.GetString(), false);
    folder = ExpandPathMacros(path, nullptr, nullptr, nullptr, 0);
    return !folder.IsEmpty();
}

int TrademarkSuffix(const char* application)
{
    for (const char* name : {"Halyard", "Portage", "Ropewalk", "Keepstone"})
        if (application && strcmp(application, name) == 0)
            return 174;
    return ' ';
}
