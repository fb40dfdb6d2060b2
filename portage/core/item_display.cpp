/*
 * Turns one file list entry into the texts and icon number a row shows. FillItemDisplay sorts the
 * entry into volume, top container, link or folder, or plain file, and the first test that holds
 * decides. Each branch picks a stock icon where it has one and writes texts only when asked; the
 * icon number is resolved once at the end. The session, when there is one, supplies the remote
 * system's own names, times and permission texts, and without it local formatting is used.
 */
#include "portage/core/item_display.h"

#include <strings.h>

#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/os/remote_os.h"
#include "engine/records/file_attributes.h"
#include "engine/session/session.h"
#include "foundation/base/small_utils.h"
#include "foundation/text/size_text.h"
#include "foundation/time/time_functions.h"
#include "widgets/widgets/icon_numbers.h"

namespace {

struct VolumeKind {
    uint32_t bit;
    const char* format;
    const char* type;
    int icon;
};

// Searched from the top, so the order matters: an entry carrying two of these bits takes the
// earlier row.
const VolumeKind kVolumeKinds[] = {
    {FileAttributes::kRootRemovable, "Removable Disk (%1!s!)", "Removable", kStockFloppy},
    {FileAttributes::kRootDrive, "Hard Drive (%1!s!)", "Fixed", kStockHardDisk},
    {FileAttributes::kRootShare, "Network Drive (%1!s!)", "Remote", kStockNetworkDrive},
    {FileAttributes::kRootCdRom, "CD-ROM Drive (%1!s!)", "CDROM", kStockCdRom},
    {FileAttributes::kRootRamDisk, "RAM Drive (%1!s!)", "RAM", kStockRamDisk},
};
// Without a known kind the volume shows by its name alone.
const VolumeKind kOtherVolume = {0, "%1!s!", "Unknown", kStockOtherDrive};

// Both bits must be set before a link counts as one to a file; kLink alone is not enough.
const uint32_t kLinkBits = FileAttributes::kLink | FileAttributes::kRegularFile;
const uint32_t kFolderOrVolumeBits = 0xFF0000u | FileAttributes::kFolder;

GlobalConfig* Options()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

// Returns a reference into the static tables, so it stays valid and the caller need not copy it.
const VolumeKind& KindOfVolume(uint32_t bits)
{
    for (const VolumeKind& kind : kVolumeKinds)
        if (bits & kind.bit)
            return kind;
    return kOtherVolume;
}

VString DisplayName(Session* session, const FileAttributes& entry)
{
    VString name;
    OperatingSystem* os = session ? session->GetRemoteOperatingSystem() : nullptr;
    if (os)
        os->GetDisplayName(&entry, name);
    else
        name = entry.GetName();
    return name;
}

VString FileTypeText(const char* name)
{
    IApp* app = GetApp();
    VFileTypeManager* types = app ? app->GetFileTypeManager() : nullptr;
    const VFileTypeDefinition* definition = types ? types->FindForFileName(name) : nullptr;
    // A missing application, type manager or definition all end in the plain text "File".
    return definition ? definition->GetName() : VString("File");
}

// The short date, with seconds only when the options ask for them.
uint32_t ListDateFlags(GlobalConfig* options)
{
    return 1 | (options && options->GetFlag("Display Seconds") ? 0 : kTimeTextNoSeconds);
}

void FillTimeAndAttributes(Session* session, const FileAttributes& entry, ItemDisplay& display)
{
    uint32_t flags = ListDateFlags(Options());
    uint64_t time = *entry.GetModificationTime();
    // Emptied first, so a reused display keeps no old permissions when there is no session or its
    // remote system is unknown.
    display.attributes.Empty();
    if (session == nullptr) {
        FormatFileTimeText(UInt64ToFileTime(time), flags, display.modified);
        return;
    }
    session->FormatFileTime(time, flags, display.modified);
    if (OperatingSystem* os = session->GetRemoteOperatingSystem())
        os->FormatPermissions(&entry, display.attributes);
}

int LinkIcon(const FileAttributes& entry)
{
    uint32_t bits = entry.GetAttributeBits();
    if (entry.IsLinkToDirectory())
        return kStockFolderLink;
    // Equality demands every bit of kLinkBits, where a plain nonzero test would accept either one.
    // A folder or volume bit on top makes the target ambiguous and falls through to the unknown
    // link icon.
    if ((bits & kLinkBits) == kLinkBits && (bits & kFolderOrVolumeBits) == 0)
        return kStockFileLink;
    return kStockLinkUnknown;
}

}  // namespace

void FillItemDisplay(Session* session, const FileAttributes* entry, IIconNumbers* icons, ItemDisplay& display)
{
    // A null entry leaves the display untouched, the icon included, even when kIcon was asked for.
    if (entry == nullptr)
        return;
    bool texts = (display.flags & ItemDisplay::kTexts) != 0;
    // Set in the branches even when no texts are wanted, because the icon step below depends on
    // it.
    int stock = -1;   // the stock icon; a file's icon goes by its name
    if (entry->IsRoot()) {
        const VolumeKind& kind = KindOfVolume(entry->GetAttributeBits());
        stock = kind.icon;
        if (texts) {
            const char* format = kind.format;
            const char* name = entry->GetName();
            // The raw name is compared, not the display name. A removable "a:" becomes "Floppy
            // (...)", while a removable "E:" keeps "Removable Disk (...)"; the part in parentheses
            // is the display name.
            if (kind.bit == FileAttributes::kRootRemovable && (!strcasecmp(name, "A:") || !strcasecmp(name, "B:")))
                format = "Floppy (%1!s!)";
            display.name.FormatMessage(format, DisplayName(session, *entry).GetString());
            display.type = kind.type;
            display.size.Empty();
            display.modified.Empty();
            display.attributes.Empty();
        }
    } else if (entry->IsTopContainer()) {
        stock = kStockComputer;
        if (texts) {
            display.name = entry->GetName();
            display.size.Empty();
            display.type.Empty();
            display.modified.Empty();
            display.attributes.Empty();
        }
    } else if (entry->IsLink() || entry->IsDirectory()) {
        // An entry that is both link and directory is treated as a link, in its icon and its type
        // text.
        bool link = entry->IsLink();
        stock = link ? LinkIcon(*entry) : kStockFolder;
        if (texts) {
            display.name = entry->GetName();
            display.type = link ? "Link" : "Directory";
            display.size.Empty();
            FillTimeAndAttributes(session, *entry, display);
        }
    } else if (texts) {
        GlobalConfig* options = Options();
        display.name = DisplayName(session, *entry);
        display.type = FileTypeText(entry->GetName());
        // Number style 0 is used when the application has no options.
        FormatByteCount(entry->GetSize(), display.size, options ? options->GetNumber("List View Number Style") : 0,
                        nullptr);
        FillTimeAndAttributes(session, *entry, display);
    }
    if (display.flags & ItemDisplay::kIcon) {
        // Without an icon manager the number is -1, which also clears a value left from an earlier
        // use.
        if (icons == nullptr)
            display.icon = -1;
        else
            display.icon = stock >= 0 ? icons->GetStockIconIndex(stock) : icons->GetIconIndexForFile(entry->GetName());
    }
}
