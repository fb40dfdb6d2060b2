#include "options/session_tree/desktop_shortcut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"

VString QuoteForShell(const char* text)
{
    std::string out = "\"";
    for (const char* c = text ? text : ""; *c; ++c) {
        if (strchr("$`\\\"", *c))
            out += '\\';
        out += *c;
    }
    out += '"';
    return VString(out.c_str());
}

VString BuildShortcutArguments(const VStringArray& sessions, const VStringArray& folders)
{
    VString args;
    for (unsigned i = 0; i < sessions.GetCount(); ++i)
        args += VString("/S ") + QuoteForShell(sessions[i].GetString()) + " ";
    for (unsigned i = 0; i < folders.GetCount(); ++i) {
        // The root is named by a backslash; quoted, so that the shell does
        // not take it for an escaped blank.
        const char* folder = folders[i].IsEmpty() ? "\\" : folders[i].GetString();
        args += VString("/SESSION_FOLDER ") + QuoteForShell(folder) + " ";
    }
    return args;
}

bool IsUsableShortcutName(const char* name)
{
    return name && *name && *name != '.' && !strchr(name, '/');
}

bool CreateDesktopShortcut(const char* programPath, const char* arguments, const char* name, QWidget* parent)
{
    int error = EINVAL;
    if (IsUsableShortcutName(name)) {
        QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QDir().mkpath(desktop);
        std::string path = desktop.toStdString() + "/" + name + ".sh";
        std::string text = std::string("#!/bin/sh\n") + QuoteForShell(programPath).GetString() + " " +
                           (arguments ? arguments : "") + " &\n";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
        if (fd >= 0) {
            bool written = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fchmod(fd, 0755) == 0;
            error = errno;
            if (close(fd) == 0 && written)
                return true;
        } else {
            error = errno;
        }
    }
    VReportMessageParams message((uint32_t(error)));
    VReportMessageBox(parent, message, kBoxOk, nullptr);
    return false;
}
