#include "ui/config/forwarding/port_forward_rows.h"

#include <QTreeWidget>

#include "foundation/addresses/address_factory.h"
#include "foundation/text/vstring.h"

namespace {

QString Q(const VString& text) { return QString::fromUtf8(text.GetString()); }

QString ListenText(const SSH2::PortForwardItem& entry)
{
    if (entry.bindAddress.IsEmpty())
        return Q(entry.listenPortText);
    return Q(FormatHostPort(entry.bindAddress.GetString(), entry.listenPortText.GetString()));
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
        remote = Q(FormatHostPort(entry.useDestHost ? entry.destHost.GetString() : "localhost",
                                  entry.destPortText.GetString()));
    return {Q(entry.name), ListenText(entry), remote, Q(entry.application)};
}

QStringList RemoteForwardRowTexts(const SSH2::PortForwardItem& entry)
{
    QString local = entry.useDestHost
                        ? Q(FormatHostPort(entry.destHost.GetString(), entry.destPortText.GetString()))
                        : QStringLiteral("localhost:") + Q(entry.destPortText);
    return {Q(entry.name), ListenText(entry), local};
}
