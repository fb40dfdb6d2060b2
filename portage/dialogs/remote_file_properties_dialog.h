// The remote pane's Properties dialog: a General page for any selection, a
// Security page for one item with an access list. OK hands back the
// permission bits and the mask of the bits that were decided.
#pragma once

#include <cstdint>

#include "engine/records/file_attributes.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "widgets/dialogs/vdialog.h"

class QTabWidget;
class RemotePropertiesPage;
class RemoteSecurityPage;
class Session;

class RemoteFilePropertiesDialogBase {
public:
    // Both results are 0 until OK.
    RemoteFilePropertiesDialogBase(Session* session, const VArray<FileAttributes*>& selection, uint32_t* permissions,
                                   uint32_t* mask);
    virtual ~RemoteFilePropertiesDialogBase();

    const VArray<FileAttributes*>& GetSelection() const { return m_selection; }

protected:
    void AddPages();
    virtual void AddGeneralPage(bool folder) = 0;
    virtual void AddSecurityPage() = 0;

    VUnknownPointer<Session> m_session;
    const VArray<FileAttributes*>& m_selection;
    uint32_t* m_permissions;
    uint32_t* m_mask;
};

class RemoteFilePropertiesDialog : public VDialog, public RemoteFilePropertiesDialogBase {
    Q_OBJECT
public:
    RemoteFilePropertiesDialog(Session* session, const VArray<FileAttributes*>& selection, uint32_t* permissions,
                               uint32_t* mask, const char* caption = nullptr, QWidget* parent = nullptr);

    RemotePropertiesPage* GetGeneralPage() const { return m_general; }
    RemoteSecurityPage* GetSecurityPage() const { return m_security; }

    void OnOK() override;

protected:
    void AddGeneralPage(bool folder) override;
    void AddSecurityPage() override;

private:
    QTabWidget* m_tabs = nullptr;
    RemotePropertiesPage* m_general = nullptr;
    RemoteSecurityPage* m_security = nullptr;
};
