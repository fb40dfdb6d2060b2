#include "options/ssh2_panels/ssh2_plugin_base.h"

#include <QAbstractButton>
#include <QListWidget>

#include <memory>

#include "connection/config/ssh2_config_interfaces.h"
#include "foundation/containers/varray.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/tokenize.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"

namespace SSH2 {

SSH2PluginBase::SSH2PluginBase() = default;

SSH2PluginBase::~SSH2PluginBase() {}

void SSH2PluginBase::FillList(const char* configuredNames, const char* allNames)
{
    VArray<VString> configured;
    SplitString(configuredNames ? configuredNames : "", configured, ',');
    for (unsigned i = 0; i < configured.GetCount(); ++i)
        AddItem(configured[i].GetString(), true);
    VArray<VString> all;
    SplitString(allNames ? allNames : "", all, ',');
    for (unsigned i = 0; i < all.GetCount(); ++i)
        if (!HasItem(all[i].GetString()))
            AddItem(all[i].GetString(), false);
}

void SSH2PluginBase::SetConfig(ISSH2ConnectConfig* config)
{
    m_config = AddRefPointer(config);
}

void SSH2PluginBase::CreateAlgorithmSupport()
{
    if (!m_config)
        return;
    m_support = m_config->CreateAlgorithmSupport(nullptr);
}

bool SSH2PluginBase::Refresh()
{
    Load();
    return true;
}

void AppendCheckItem(QListWidget* list, const char* text, bool checked)
{
    auto* item = new QListWidgetItem();
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setText(QString::fromLocal8Bit(text));
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    list->addItem(item);
}

VString GetCheckedItems(QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names << list->item(i)->text();
    return VString(names.join(",").toLocal8Bit().constData());
}

void MoveCurrentItem(QListWidget* list, bool down)
{
    int row = list->currentRow();
    QListWidgetItem* item = list->takeItem(row);
    if (!item)
        return;
    int target = down ? row + 1 : row - 1;
    list->insertItem(target, item);
    list->setCurrentItem(item);
}

void UpdateMoveButtons(QAbstractButton* up, QAbstractButton* down, int row, int rowCount)
{
    up->setEnabled(row > 0);
    down->setEnabled(row != -1 && row < rowCount - 1);
}

bool KeyFileHasWeakRsaExponent(const char* path)
{
    VReportMessageParams error;
    VUnknownPointer<KeyStore> store(OpenKeyFile(path, error, false));
    if (!store)
        return false;
    while (store->MoveNext()) {
        std::unique_ptr<PublicKey> key(store->GetPublicKey());
        if (!key)
            continue;
        if (key->AsRSA() && key->IsWeakKey())
            return true;
    }
    return false;
}

}  // namespace SSH2
