/*
 * Checks names typed by the user and shows a message for the first rule broken. Both validators
 * send the new name through CheckNameText and then look for a duplicate: ValidateEntityName trusts
 * its caller's `exists`, while ValidateSessionName asks the session database. Refuse returns false
 * in every case, so a check can show its message and fail in one statement.
 */
#include "options/helpers/name_checks.h"

#include <strings.h>

#include <cstring>

#include "config/model/session_database.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"

// The order decides which character a message names: "a?b/c" is refused for "/", which stands
// before "?" here.
const char kIllegalNameCharacters[] = "\\/:*?\"<>|";

namespace {

const uint32_t kMessageNameEmpty = 0x6138008Cu;
const uint32_t kMessageNameIllegal = 0x6138008Du;
const uint32_t kMessageNameInUse = 0xE1380006u;
const uint32_t kMessageEntityNameEmpty = 0xE138000Au;
const uint32_t kMessageEntityNameIllegal = 0xE138000Bu;
const uint32_t kMessageEntityNameExists = 0xE138000Du;

// The character to name in the message, 0 when the name may be used.
char RefusedCharacter(const char* name)
{
    // Zero doubles as the answer for a usable name, so CheckNameText can test the result directly.
    char found = 0;
    if (FindIllegalNameCharacter(name, found))
        return found;
    // Names that step to the same folder or its parent.
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return '.';
    return 0;
}

bool Refuse(QWidget* parent, uint32_t code, unsigned type, const char* first, const char* second = nullptr)
{
    VReportMessageParams message(code);
    if (first)
        message.AddArgument(first);
    if (second)
        message.AddArgument(second);
    VReportMessageBox(parent, message, type, nullptr);
    return false;
}

// The empty and character checks every kind of name shares; a `kind` leads
// the message arguments when there is one.
bool CheckNameText(QWidget* parent, const char* name, uint32_t emptyCode, uint32_t illegalCode, const char* kind)
{
    if (!*name)
        return Refuse(parent, emptyCode, kBoxOk, kind);
    if (char refused = RefusedCharacter(name)) {
        const char text[2] = {refused, 0};
        return Refuse(parent, illegalCode, kBoxOk, kind, text);
    }
    return true;
}

bool HasEntryNamedExactly(SessionDatabase& sessions, const VString& folder, const char* name)
{
    // Sessions and folders share the names of their parent folder, so both lists are searched.
    VStringArray lists[2];
    sessions.GetSessionNames(folder.GetString(), lists[0]);
    sessions.GetFolderNames(folder.GetString(), lists[1]);
    for (const VStringArray& names : lists)
        for (unsigned i = 0; i < names.GetCount(); ++i)
            if (names[i] == name)
                return true;
    return false;
}

}  // namespace

bool FindIllegalNameCharacter(const char* name, char& found)
{
    // `found` is left untouched when nothing matches.
    for (const char* c = kIllegalNameCharacters; *c; ++c)
        if (strchr(name, *c) != nullptr) {
            found = *c;
            return true;
        }
    return false;
}

bool ValidateEntityName(const char* currentName, const char* newName, bool isNew, const char* kind, bool exists)
{
    if (!CheckNameText(nullptr, newName, kMessageEntityNameEmpty, kMessageEntityNameIllegal, kind))
        return false;
    // The current name is read only for a rename; a new entry needs none.
    bool unchanged = !isNew && strcmp(currentName, newName) == 0;
    if (exists && !unchanged)
        return Refuse(nullptr, kMessageEntityNameExists, kBoxOk, kind, newName);
    return true;
}

bool ValidateSessionName(VProfileKey& root, const char* path, const char* currentName, const char* newName,
                         bool isNew, QWidget* parent)
{
    if (!CheckNameText(parent, newName, kMessageNameEmpty, kMessageNameIllegal, nullptr))
        return false;
    SessionDatabase sessions(root);
    bool duplicate;
    if (isNew) {
        duplicate = sessions.SessionExists(JoinSessionPath(path, newName).GetString());
    } else {
        // An unchanged name must pass before the lookup, which would find the item itself.
        if (strcmp(currentName, newName) == 0)
            return true;
        // For a rename the path ends in the item's own name, so its folder is split off to search
        // among its siblings.
        VString folder, name;
        SplitSessionPath(path, folder, name);
        // Changing "web" to "Web" is no clash with the item itself, so this case looks for an
        // entry spelled exactly "Web" instead of asking SessionExists.
        if (strcasecmp(currentName, newName) == 0)
            duplicate = HasEntryNamedExactly(sessions, folder, newName);
        else
            duplicate = sessions.SessionExists(JoinSessionPath(folder.GetString(), newName).GetString());
    }
    if (duplicate)
        return Refuse(parent, kMessageNameInUse, kBoxOk | kBoxIconWarning, newName);
    return true;
}
