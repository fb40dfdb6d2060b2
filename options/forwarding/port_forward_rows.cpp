#include "options/forwarding/port_forward_rows.h"

#include <QTreeWidget>

#include "foundation/addresses/address_factory.h"
#include "foundation/text/vstring.h"
#include "widgets/helpers/string_bridges.h"

namespace {


QString ListenText(const SSH2::PortForwardItem& entry)
{
    if (entry.bindAddress.IsEmpty())
        return Utf8ToQString(entry.listenPortText);
    return Utf8ToQString(FormatHostPort(entry.bindAddress.GetString(), entry.listenPortText.GetString()));
}

}  // namespace

SessionPortForwardItem::SessionPortForwardItem(const QStringList& texts, std::unique_ptr<SSH2::PortForwardItem> entry)
    : QTreeWidgetItem(texts), m_entry(std::move(entry))
{
}

bool SessionPortForwardItem::operator<(const QTreeWidgetItem& other) const
{
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (!UsesNaturalOrder(column))
        return QTreeWidgetItem::operator<(other);
    const VString mine(text(column).toUtf8().constData());
    const VString theirs(other.text(column).toUtf8().constData());
    return mine.CompareLogical(theirs) < 0;
}

QStringList LocalForwardRowTexts(const SSH2::PortForwardItem& entry)
{
    QString remote;
    if (entry.dynamic)
        remote = QObject::tr("dynamic forward");
    else
        remote = Utf8ToQString(FormatHostPort(entry.useDestHost ? entry.destHost.GetString() : "localhost",
                                  entry.destPortText.GetString()));
    return {Utf8ToQString(entry.name), ListenText(entry), remote, Utf8ToQString(entry.application)};
}

QStringList RemoteForwardRowTexts(const SSH2::PortForwardItem& entry)
{
    QString local = entry.useDestHost
                        ? Utf8ToQString(FormatHostPort(entry.destHost.GetString(), entry.destPortText.GetString()))
                        : QStringLiteral("localhost:") + Utf8ToQString(entry.destPortText);
    return {Utf8ToQString(entry.name), ListenText(entry), local};
}
