/*
 * Turns a parsed command line into the two forms the engine takes: a ManualCommand, copied field
 * by field with the sources in their order, or a synchronize profile with one task. The first
 * conversion checks nothing; the second refuses a line without a quick direction or without items.
 */
#include "portage/core/console_operations.h"

namespace {

ManualGroup ToGroup(const TransferItem& item)
{
    ManualGroup group;
    group.kind = item.kind;
    group.site = item.text;
    for (const TransferPath& path : item.paths) {
        ManualPath out;
        out.path = path.path;
        out.iFlag = path.iFlag;
        out.transferType = path.transferType;
        out.attribute = path.attribute;
        group.paths.push_back(out);
    }
    return group;
}

}  // namespace

ManualCommand ToManualCommand(const TransferCommandLine& line)
{
    ManualCommand command;
    command.kind = line.kind;
    for (const TransferItem& item : line.items)
        command.sources.push_back(ToGroup(item));
    command.destination = ToGroup(line.destination);
    command.location = line.location;
    command.move = line.move;
    command.mode = line.changeMode;
    command.firewallName = line.firewallName;
    for (const VString& text : line.ftpCommands)
        command.quoteCommands.Add(text);
    command.transferType = line.transferType;
    command.synchronizeName = line.synchronizeName;
    return command;
}

bool BuildSynchronizeProfile(const TransferCommandLine& line, SynchronizeProfile& profile)
{
    // Returns before profile is touched, so a caller's profile survives a false result. The check
    // also guards items[0] below.
    if (line.quickSyncDirection == kQuickSyncNone || line.items.IsEmpty())
        return false;
    const TransferItem& local = line.items[0];
    const TransferItem& remote = line.destination;
    // A missing path becomes empty text rather than a failure.
    VString localPath = local.paths.IsEmpty() ? VString() : local.paths[0].path;
    VString remotePath = remote.paths.IsEmpty() ? VString() : remote.paths[0].path;
    // Drops whatever the caller's profile held before the task is added.
    profile = SynchronizeProfile();
    profile.EnsureTask(localPath.GetString(), kSyncSourcesToTargets);
    // The dialogs' directions: upload, download, mirror both, mirror local,
    // mirror remote are 0 to 4.
    profile.SetPaths(localPath.GetString(), remote.text.GetString(), remotePath.GetString(), line.recurse,
                     line.quickSyncDirection - kQuickSyncUpload);
    return true;
}
