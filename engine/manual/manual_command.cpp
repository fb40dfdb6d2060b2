/*
 * Checks a parsed command against the rules for its kind before anything is opened. Two small
 * helpers look for local source groups and for wildcards, and CheckManualCommand returns the code
 * of the first rule that fails, or 0.
 */
#include "engine/manual/manual_command.h"

namespace {

bool AnyLocalSource(const ManualCommand& command)
{
    for (const ManualGroup& group : command.sources)
        if (group.IsLocal())
            return true;
    return false;
}

bool HasWildcard(const VString& text)
{
    return text.FindOneOf("*?") >= 0;
}

}  // namespace

uint32_t CheckManualCommand(const ManualCommand& command, bool console)
{
    int32_t kind = command.kind;
    // The console needs sources except for the kinds named here. An open-location command becomes
    // kManualNothing in the local copy alone; the caller's command keeps its kind.
    if (console && command.sources.empty()) {
        if (kind == kManualOpenLocation)
            kind = kManualNothing;   // the rules below are not for it
        else if (kind != kManualSynchronize && kind != kManualExportSettings && kind != kManualImportSettings)
            return kManualUsage;
    }
    if (kind == kManualSynchronize && command.synchronizeName.IsEmpty())
        return kManualUsage;
    if (kind == kManualDelete && AnyLocalSource(command))
        return kManualDeleteLocal;
    if (kind == kManualRename) {
        if (AnyLocalSource(command))
            return kManualRenameLocal;
        // Counted across all groups: one path in each of two groups gives 2 and is refused, just
        // like two paths in one group.
        size_t named = 0;
        for (const ManualGroup& group : command.sources)
            for (const ManualPath& path : group.paths) {
                if (HasWildcard(path.path))
                    return kManualRenameWildcards;
                ++named;
            }
        // Every source would get the one new name: the second would
        // replace the first, or be refused.
        if (named > 1)
            return kManualRenameSeveral;
        const std::vector<ManualPath>& target = command.destination.paths;
        if (target.empty() || target[0].path.IsEmpty())
            return kManualUsage;
        if (HasWildcard(target[0].path))
            return kManualRenameWildcards;
    }
    if (command.destination.IsLocal() && AnyLocalSource(command))
        return kManualCopyLocal;
    return 0;
}
