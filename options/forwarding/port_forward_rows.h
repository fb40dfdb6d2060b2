// The rows of the port-forward lists: each owns its entry and sorts its
// columns by natural order (numbers by value, letters without case) unless
// the column asks for the plain comparison.
#pragma once

#include <QTreeWidgetItem>

#include <memory>

#include "ssh/channels/port_forward_item.h"

class SessionPortForwardItem : public QTreeWidgetItem {
public:
    SessionPortForwardItem(const QStringList& texts, std::unique_ptr<SSH2::PortForwardItem> entry);

    bool operator<(const QTreeWidgetItem& other) const override;
    virtual bool UsesNaturalOrder(int column) const = 0;

    SSH2::PortForwardItem* GetEntry() const { return m_entry.get(); }

private:
    std::unique_ptr<SSH2::PortForwardItem> m_entry;
};

// Columns: name, local address, remote host, application (plain order).
class LocalSessionPortForwardItem : public SessionPortForwardItem {
public:
    using SessionPortForwardItem::SessionPortForwardItem;
    bool UsesNaturalOrder(int column) const override { return column != 3; }
};

// Columns: name, remote address, local host.
class RemoteSessionPortForwardItem : public SessionPortForwardItem {
public:
    using SessionPortForwardItem::SessionPortForwardItem;
    bool UsesNaturalOrder(int) const override { return true; }
};

// The column texts of a local (and dynamic) forward and of a remote one.
QStringList LocalForwardRowTexts(const SSH2::PortForwardItem& entry);
QStringList RemoteForwardRowTexts(const SSH2::PortForwardItem& entry);
