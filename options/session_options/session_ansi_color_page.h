// The session's ANSI Color page: the global ANSI colour table, or the
// session's own, edited with the ANSI colour panel. The choice is written
// at once; the table only when the page is left while the session uses its
// own.
#pragma once

#include "foundation/base/unknown.h"
#include "widgets/property_tree/property_tree_page.h"

class AnsiColorPlugin;
class GlobalConfig;
class QCheckBox;
class SessionConfig;

class SessionAnsiColorPage : public VPropertyTreePage {
    Q_OBJECT
public:
    SessionAnsiColorPage(SessionConfig* session, GlobalConfig* global);
    ~SessionAnsiColorPage() override;

    bool UpdateData() override;

public slots:
    void OnUseGlobalAnsiColors(bool checked);

private:
    VUnknownPointer<SessionConfig> session_;
    QCheckBox* useGlobal_;
    AnsiColorPlugin* panel_;
};
