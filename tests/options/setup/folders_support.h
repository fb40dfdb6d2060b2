// The per-user settings of the folder tests: a fresh settings folder and
// home folder per test, the program running as Portage, Halyard installed
// beside it or not.
#pragma once

#include <sys/stat.h>

#include <QCoreApplication>
#include <QSettings>

#include <string>

#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"
#include "foundation/base/platform_utils.h"
#include "support/temp_dir.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/widget_test_support.h"

namespace twtest {

class FoldersBed {
public:
    explicit FoldersBed(bool halyardInstalled) : dir_("folders")
    {
        App();
        // Read once by the programs: set before the first use.
        QCoreApplication::setApplicationName("Portage");
        EnsureName();
        mkdir(dir_.File("xdg").c_str(), 0700);
        mkdir(dir_.File("home").c_str(), 0700);
        setenv("XDG_CONFIG_HOME", dir_.File("xdg").c_str(), 1);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir_.File("xdg")));
        SetStoredProductId(kProductFileClient);
        SetFileClientInstalled(true);
        SetTerminalClientInstalled(halyardInstalled);
        SetUserConfigFolder(VString());
    }
    ~FoldersBed()
    {
        SetUserConfigFolder(VString());
        SetTerminalClientInstalled(false);
        SetStoredProductId(-1);
    }

    // The settings file of an application name, as the toolkit keeps it.
    std::string SettingsFile(const char* application) const
    {
        return dir_.File(std::string("xdg/Tarnwick/") + application + ".conf");
    }
    std::string Home() const { return dir_.File("home"); }
    const TempDir& dir() const { return dir_; }

    static QVariant Value(const char* application, const char* key)
    {
        return QSettings("Tarnwick", application).value(key);
    }
    static bool Has(const char* application, const char* key)
    {
        return QSettings("Tarnwick", application).contains(key);
    }

private:
    static void EnsureName()
    {
        static const bool named = [] { return std::string(GetApplicationName()) == "Portage"; }();
        EXPECT_TRUE(named) << "the application name was read before the test named it";
    }

    TempDir dir_;
};

}  // namespace twtest
