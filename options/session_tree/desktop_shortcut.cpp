/*
 * Turns chosen sessions and folders into command-line words and writes a launcher that runs the
 * program with them, checking the name first so that a refused one gets no launcher.
 */
#include "options/session_tree/desktop_shortcut.h"

#include <cerrno>
#include <cstring>

#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/environment/desktop_launcher.h"

VStringArray BuildShortcutArguments(const VStringArray& sessions, const VStringArray& folders)
{
    VStringArray words;
    for (unsigned i = 0; i < sessions.GetCount(); ++i) {
        words.Add(VString("/S"));
        words.Add(sessions[i]);
    }
    for (unsigned i = 0; i < folders.GetCount(); ++i) {
        words.Add(VString("/SESSION_FOLDER"));
        words.Add(folders[i].IsEmpty() ? VString("\\") : folders[i]);
    }
    return words;
}

bool IsUsableShortcutName(const char* name)
{
    // The null test comes first, so a null name is refused rather than read; run.v2 passes, .run
    // and a/b do not.
    return name && *name && *name != '.' && !strchr(name, '/');
}

bool CreateDesktopShortcut(const char* programPath, const VStringArray& words, const char* name, QWidget* parent)
{
    if (!IsUsableShortcutName(name)) {
        VReportMessageParams message(uint32_t(EINVAL));
        VReportMessageBox(parent, message, kBoxOk, nullptr);
        return false;
    }
    return CreateDesktopLauncher(programPath, words, name, parent);
}
