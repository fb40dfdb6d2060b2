// What the port-forward tests share: a page base over a table of their own,
// entries made from their fields, and the message a check showed.
#pragma once

#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <string>

#include "ssh/channels/port_forward_item.h"
#include "ssh/settings/port_forward_table.h"
#include "widgets/widget_test_support.h"
#include "options/forwarding/port_forward_page_base.h"

namespace twtest {

class TablePage : public SessionPortForwardPageBase {
public:
    TablePage() : SessionPortForwardPageBase(&table, nullptr, 0, nullptr) {}
    QWidget* GetWindow() override { return window; }

    ProfilePortForwardTable table;
    QWidget* window = nullptr;
};

inline SSH2::PortForwardItem Forward(const char* name, const char* bind, const char* port, const char* host = "",
                                     const char* destPort = "", bool dynamic = false)
{
    SSH2::PortForwardItem item;
    item.name = name;
    item.bindAddress = bind;
    item.listenPortText = port;
    item.listenPort = static_cast<uint16_t>(SSH2::PortFromText(port));
    item.useDestHost = *host ? 1 : 0;
    item.destHost = host;
    item.destPortText = destPort;
    item.destPort = static_cast<uint16_t>(SSH2::PortFromText(destPort));
    item.dynamic = dynamic ? 1 : 0;
    return item;
}

// Runs `call` with a watch that closes the box it shows; the box's text
// without its final line feed, "" when none showed.
inline std::string MessageOf(const std::function<void()>& call)
{
    MessageBoxWatch watch;
    call();
    if (!watch.seen().shown)
        return "";
    return watch.seen().text.trimmed().toStdString();
}

}  // namespace twtest
