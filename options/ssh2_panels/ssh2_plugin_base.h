// What the SSH2 option panels share: the base of the ordered check-list
// panels, the helpers that run such a list, and the weak-exponent test of
// a key file. The authentication list's upload interface is declared with
// the login panels below, which implement it too.
#pragma once

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "protocols/widgets/upload_public_key.h"
#include "widgets/property_tree/property_tree_page.h"

class ISSH2ConnectConfig;
class QAbstractButton;
class QListWidget;
class QWidget;

namespace SSH {
class IAlgorithmSupport;
}

namespace SSH2 {

class SSH2PluginBase : public VPluginDialog {
    Q_OBJECT
public:
    SSH2PluginBase();
    ~SSH2PluginBase() override;

    // Clears the list and fills it again from the configuration.
    virtual void Load() = 0;
    // The configured names first, checked, in their order; then every other
    // name, unchecked.
    virtual void FillList(const char* configuredNames, const char* allNames);
    virtual void AddItem(const char* name, bool checked) = 0;
    // Exact, case-sensitive.
    virtual bool HasItem(const char* name) = 0;
    // Writes the embedding page's fields into the configuration.
    virtual bool CommitOwner() = 0;
    bool UpdateData() override = 0;
    // What UpdateData refuses, shown, before anything is written.
    virtual bool CheckData() { return true; }

    void SetConfig(ISSH2ConnectConfig* config);
    ISSH2ConnectConfig* GetConfig() const { return m_config; }
    // Asks the configuration for its algorithm support and keeps it.
    void CreateAlgorithmSupport();
    SSH::IAlgorithmSupport* GetAlgorithmSupport() const { return m_support; }
    bool Refresh();

private:
    VUnknownPointer<ISSH2ConnectConfig> m_config;
    VUnknownPointer<SSH::IAlgorithmSupport> m_support;
};

// Ordered check lists.
void AppendCheckItem(QListWidget* list, const char* text, bool checked);
// The checked texts in list order joined by ","; empty when none.
VString GetCheckedItems(QListWidget* list);
void MoveCurrentItem(QListWidget* list, bool down);
void UpdateMoveButtons(QAbstractButton* up, QAbstractButton* down, int row, int rowCount);

// True when the file holds an RSA key whose public exponent is 3; a file
// that does not open counts as without one.
bool KeyFileHasWeakRsaExponent(const char* path);

}  // namespace SSH2
