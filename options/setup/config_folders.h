// The configuration-paths page's folder chooser, over the per-user settings
// and the start-up rule every client shares.
#pragma once

#include "config/model/config_folders.h"
#include "foundation/text/vstring.h"

class QWidget;

// The chooser of the configuration-paths page, opened at the nearest
// existing folder of the expanded path. True, with `path` the choice, when
// the choice is another folder (letter case aside). A path that does not
// expand is reported as a warning.
bool BrowseForConfigFolder(QWidget* parent, VString& path);
inline bool BrowseForConfigurationFolder(QWidget* parent, VString& path) { return BrowseForConfigFolder(parent, path); }
