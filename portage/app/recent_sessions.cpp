/*
 * Builds the File menu's recent list from the configured entry count and a storage object that the
 * caller owns.
 */
#include "portage/app/recent_sessions.h"

#include <algorithm>

#include "config/model/global_config.h"

namespace {

const char kRecentKey[] = "Recent File List Portage";
const int kMostShown = 30;
const int kDisplayLength = 30;

}  // namespace

int RecentSessionCount()
{
    // Clamped to 0..30: -5 gives 0, 50 gives 30.
    return std::min(std::max(GetGlobalConfig()->GetNumber("MRU Count"), 0), kMostShown);
}

std::unique_ptr<VRecentFileList> CreateRecentSessionList(QMenu* menu, QAction* placeholder,
                                                         std::unique_ptr<RecentFileStorage>& storage)
{
    // Made first because the list takes a raw pointer to it; the caller must keep both.
    storage = std::make_unique<ProfileRecentFileStorage>(kRecentKey);
    return std::make_unique<VRecentFileList>(menu, placeholder, storage.get(), "File%1!d!", RecentSessionCount(),
                                             kDisplayLength);
}
