// What the application's window tests share: one widget application per
// test program, named as the program, and the folder of their screenshots.
#pragma once

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <string>

namespace twtest {

inline void HalyardToolkit()
{
    static int argc = 1;
    static char name[] = "halyard";
    static char* argv[] = {name, nullptr};
    if (qApp)
        return;
    new QApplication(argc, argv);
    QCoreApplication::setApplicationName("Halyard");
    QCoreApplication::setOrganizationName("Tarnwick");
}

inline std::string AppShotFolder()
{
    const char* base = getenv("TW_BINARY_DIR");
    std::string folder = std::string(base ? base : ".") + "/screenshots";
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

}  // namespace twtest
