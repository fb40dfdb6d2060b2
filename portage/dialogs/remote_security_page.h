// The Security page of the remote Properties dialog: the access-control list
// of one item, read-only, by user or group.
#pragma once

#include <QWidget>

#include <cstdint>

#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

class FileAttributes;
class QLabel;
class QTreeWidget;

// Toolkit-independent half of the page: it decides which cells are ticked and leaves the widgets
// to the derived class.
class RemoteSecurityPageBase {
public:
    static const int kPermissionCount = 14;
    // The union of the bits that have a row; a mask containing all of them also ticks Full
    // Control.
    static const uint32_t kFullControl = 0xF01FF;

    // Keeps a reference, so the array must outlive the page.
    explicit RemoteSecurityPageBase(const VArray<FileAttributes*>& selection) : m_selection(selection) {}
    virtual ~RemoteSecurityPageBase() = default;

    // The entries of the selected user or group; -1 clears every cell.
    void ShowUserPermissions(int user);
    // The cells are display only, so there is nothing to carry back.
    virtual void ExchangeData(bool /*save*/) {}

protected:
    // Calls the pure virtual methods below, so it must run from the derived constructor once the
    // widgets exist, not from this one.
    void Initialize();
    // Column 0 is Allow and column 1 is Deny.
    void ShowAccessMask(int column, uint32_t mask);

    virtual void AddUser(const QString& text) = 0;
    virtual void AddPermission(const QString& text) = 0;
    virtual int GetPermissionCount() const = 0;
    virtual int GetCheckColumnCount() const { return 2; }
    virtual QString GetTitleFormat() const = 0;
    virtual void SetTitle(const QString& text) = 0;
    virtual void SetPermissionCheck(int row, int column, bool checked) = 0;
    virtual QString GetUserName(int user) const = 0;
    // Returns -1 when no user is selected, which ShowUserPermissions accepts.
    virtual int GetSelectedUser() const = 0;
    virtual void SelectUser(int user) = 0;

    const VArray<FileAttributes*>& m_selection;
    // Title text with "%1" still in it, kept so each user's title starts from the unfilled form.
    QString m_titleFormat;
};

class RemoteSecurityPage : public QWidget, public RemoteSecurityPageBase {
    Q_OBJECT
public:
    RemoteSecurityPage(const VArray<FileAttributes*>& selection, QWidget* parent);

public slots:
    void OnSelchangeUserlist() { ShowUserPermissions(GetSelectedUser()); }

protected:
    void AddUser(const QString& text) override;
    void AddPermission(const QString& text) override;
    int GetPermissionCount() const override;
    QString GetTitleFormat() const override;
    void SetTitle(const QString& text) override;
    void SetPermissionCheck(int row, int column, bool checked) override;
    QString GetUserName(int user) const override;
    int GetSelectedUser() const override;
    void SelectUser(int user) override;
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* m_users = nullptr;
    QTreeWidget* m_permissions = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_allow = nullptr;
    QLabel* m_deny = nullptr;
    // Empty widget in the caption row, sized in showEvent.
    QWidget* m_spacer = nullptr;
};
