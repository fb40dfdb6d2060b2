// The Mapped Keys page: the session's own key map in the key-map panel, and
// the BackSpace, Delete and copy-and-paste key options. The panel edits a
// copy of the session's map, which the page's update step writes back, so
// that Cancel leaves the session's keys as they were.
#pragma once

#include <memory>

#include "foundation/base/unknown.h"
#include "widgets/property_tree/property_tree_page.h"

class IKeymapEditorPlugin;
class Keymap;
class QCheckBox;
class SessionConfig;

class SessionMappedKeysPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SessionMappedKeysPage(SessionConfig* session);
    ~SessionMappedKeysPage() override;

    // The BackSpace and Delete swaps mean nothing to TN3270: greyed.
    bool OnSetActive() override;
    bool UpdateData() override;

private:
    VUnknownPointer<SessionConfig> session_;
    std::unique_ptr<Keymap> keymap_;
    IKeymapEditorPlugin* panel_;
    QCheckBox* backspaceSendsDelete_;
    QCheckBox* deleteSendsBackspace_;
    QCheckBox* useCua_;
};
