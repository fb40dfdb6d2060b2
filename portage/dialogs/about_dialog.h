// Help > About: the banner, the version line, the legal notice and two links.
#pragma once

#include "foundation/text/version_text.h"
#include "ui/common/dialogs/vdialog.h"

class AboutDialog : public VDialog {
    Q_OBJECT
public:
    AboutDialog(const VVersionInfo& version, const char* release, QWidget* parent = nullptr);

    // Only web and mail addresses are handed to the desktop.
    static bool IsOpenableLink(const QString& link);
};
