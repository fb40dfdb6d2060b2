// A page of an options dialog and the option panel a page may host.
//
// A page reads its configuration object when built or shown (OnSetActive)
// and writes it in UpdateData, which runs when the page is left or OK is
// pressed; false keeps the user on the page, which has said why.
#pragma once

#include <QWidget>

#include "widgets/property_tree/page_state.h"

class IHostnameChanged;
class QTreeWidgetItem;
class VPropertyTreeDialog;

class IUpdateData {
public:
    virtual bool UpdateData() = 0;

protected:
    ~IUpdateData() = default;
};

class VPropertyTreePage : public QWidget, public VPropertyTreePageBase, public IUpdateData {
    Q_OBJECT
public:
    VPropertyTreePage();

    // Each time the page is shown; the answer is not used.
    virtual bool OnSetActive();
    // When the page is left and when OK is pressed: UpdateData.
    virtual bool OnKillActive();
    virtual bool DestroyNativeWindow();
    bool UpdateData() override;
    IPropertyTreeDialog* GetPropertyTreeDialog() override;
    VString GetTitle() override;

    // A child page under this page's item.
    void AddSubPage(VPropertyTreePage* child);

    VPropertyTreeDialog* GetDialog();
    QTreeWidgetItem* GetTreeItem() const { return item_; }
    void SetTreeItem(QTreeWidgetItem* item) { item_ = item; }
    // The ends of the page's own tab chain, found once.
    void ComputeFocusEnds();
    QWidget* GetFirstFocus() const { return firstFocus_; }
    QWidget* GetLastFocus() const { return lastFocus_; }

private:
    QWidget* firstFocus_ = nullptr;
    QWidget* lastFocus_ = nullptr;
    QTreeWidgetItem* item_ = nullptr;
};

// A panel embedded in a page or dialog, such as a protocol's login options.
class VPluginDialog : public QWidget, public IUpdateData {
    Q_OBJECT
public:
    explicit VPluginDialog(QWidget* parent = nullptr);

    // Panels made of panels pass the owner on.
    virtual void SetOwner(QWidget* owner) { owner_ = owner; }
    // Puts the panel's controls between the two widgets in the tab order.
    virtual void SetTabOrder(QWidget* before, QWidget* after);
    virtual void SetInitialFocus();
    QWidget* GetOwner() const { return owner_; }
    // Who hears of host-name edits; panels made of panels pass it on.
    virtual void SetHostnameSink(IHostnameChanged* sink) { hostnameSink_ = sink; }
    IHostnameChanged* GetHostnameSink() const { return hostnameSink_; }

protected:
    // After the host name was written into the configuration.
    void ReportHostnameChanged();

private:
    QWidget* owner_ = nullptr;
    IHostnameChanged* hostnameSink_ = nullptr;
};
