// The "Firewall" page of the global options: the firewalls and proxies
// stored under "Firewalls", listed in the store's order, with Add, Edit and
// Delete. Each change is written to the store when its dialog or question
// ends with OK or Yes; the global dialog's Cancel does not undo it.
#pragma once

#include "config/profile_store.h"
#include "widgets/property_tree/property_tree_page.h"

class FirewallConfig;
class QPushButton;
class QTreeWidget;

// The list's logic over the rows the page shows; the rows hold their own
// references to the firewalls.
class GlobalNewFirewall {
public:
    GlobalNewFirewall();
    virtual ~GlobalNewFirewall() = default;

    virtual void AddItem(int row, FirewallConfig* firewall) = 0;
    virtual void RemoveItem(int row) = 0;
    virtual void UpdateItem(int row) = 0;
    // -1 when no row is selected.
    virtual int GetSelectedIndex() = 0;
    // Not counted: the row keeps its reference.
    virtual bool GetSelectedFirewall(FirewallConfig*& firewall) = 0;
    virtual QWidget* GetWindow() = 0;

    // Every stored firewall that loads, in the store's order.
    void LoadList();
    // A firewall named "New" in the properties dialog; on OK it becomes row
    // `row` and is stored.
    bool AddFirewall(int row);
    // The selected firewall in the properties dialog; on OK the row shows
    // its new values and it is stored, under its new name after a rename.
    bool EditFirewall();
    // After the question, the selected firewall leaves the store and the
    // list; the row it had, or -1.
    int RemoveFirewall();

protected:
    VProfileKey& Root() { return *root_; }

private:
    VProfileStore store_;
    VProfileKey* root_;
};

class GlobalNewFirewallPage : public VPropertyTreePage, public GlobalNewFirewall {
    Q_OBJECT
public:
    GlobalNewFirewallPage();
    ~GlobalNewFirewallPage() override;

    // Sizes the columns to the list's width.
    bool OnSetActive() override;

    void AddItem(int row, FirewallConfig* firewall) override;
    void RemoveItem(int row) override;
    void UpdateItem(int row) override;
    int GetSelectedIndex() override;
    bool GetSelectedFirewall(FirewallConfig*& firewall) override;
    QWidget* GetWindow() override { return this; }

private slots:
    void OnAdd();
    void OnEdit() { EditFirewall(); }
    void OnDelete();
    void OnDoubleClicked(const QModelIndex&) { EditFirewall(); }
    void UpdateButtons();

private:
    void BuildForm();

    QTreeWidget* list_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
};
