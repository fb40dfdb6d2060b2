#include "config/model/product_identity.h"

#include <QCoreApplication>
#include <atomic>

#include "foundation/text/vstring.h"

namespace {

struct ProductRow {
    int id;
    const char* name;
};

// The console tool carries the file client's application name.
const ProductRow kProducts[] = {
    {kProductTerminalClient, "Halyard"},
    {kProductFileClient, "Portage"},
    {kProductGangway, "Gangway"},
    {kProductBlrd, "BLRD"},
};

std::atomic<int> g_storedId{-1};

}  // namespace

const char kOrganizationName[] = "Tarnwick";

void SetApplicationNames(const char* programName)
{
    QCoreApplication::setApplicationName(QString::fromUtf8(programName));
    QCoreApplication::setOrganizationName(QString::fromUtf8(kOrganizationName));
}

const char* GetApplicationName()
{
    static const VString name(QCoreApplication::applicationName().toUtf8().constData());
    return name.GetString();
}

int GetProductId()
{
    const QString name = QCoreApplication::applicationName();
    for (const ProductRow& row : kProducts)
        if (name == QLatin1String(row.name))
            return row.id;
    return -1;
}

int GetStoredProductId() { return g_storedId; }

void SetStoredProductId(int id) { g_storedId = id; }

VUnicodeString GetProductName(int id)
{
    for (const ProductRow& row : kProducts)
        if (row.id == id) {
            VUnicodeString name;
            name = row.name;
            return name;
        }
    return VUnicodeString();
}
