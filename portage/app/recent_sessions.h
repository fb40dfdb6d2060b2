// The file client's list of recently opened sessions on its File menu,
// kept under "Recent File List Portage" of the configuration.
#pragma once

#include <memory>

#include "widgets/widgets/recent_file_list.h"
#include "widgets/widgets/recent_file_storage.h"

class QAction;
class QMenu;

// How many entries "MRU Count" asks for, at most 30.
int RecentSessionCount();
// The list in front of `placeholder` on `menu`, RecentSessionCount()
// entries shown.
std::unique_ptr<VRecentFileList> CreateRecentSessionList(QMenu* menu, QAction* placeholder,
                                                         std::unique_ptr<RecentFileStorage>& storage);
