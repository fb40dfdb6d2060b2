// Help > About: the banner, the version line, the legal notice and two links.
#pragma once

#include "foundation/text/version_text.h"
#include "widgets/dialogs/vdialog.h"

class AboutDialog : public VDialog {
    Q_OBJECT
public:
    // `banner`: the resource of the picture on top (none: the file client's).
    AboutDialog(const VVersionInfo& version, const char* release, QWidget* parent = nullptr,
                const char* banner = nullptr);

    // Only web and mail addresses are handed to the desktop.
    static bool IsOpenableLink(const QString& link);
};
