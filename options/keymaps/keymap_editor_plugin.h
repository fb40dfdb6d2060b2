// The panel that lists the keys a key map assigns and maps, edits and
// unmaps them. It edits the owner's map in memory and reports every change
// through UpdateKeymapModified; loading and saving are the owner's.
//
//   IKeymapEditorPlugin* panel = CreateKeymapEditorPlugin(false, "Xterm", &map, page);
//   layout->addWidget(panel->GetWidget());
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <memory>

#include <QWidget>

#include "foundation/text/vstring.h"

class GlobalConfig;
class Keymap;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class IKeymapEditorPlugin {
public:
    virtual ~IKeymapEditorPlugin() = default;
    // Rebuilds the list; the row of `selectKey` (0: none) becomes current.
    virtual void RefreshMappedKeys(uint32_t selectKey) = 0;
    virtual QWidget* GetWidget() = 0;
    // Calls `handler` on every change, until `context` goes.
    virtual void ConnectModified(QObject* context, std::function<void(bool)> handler) = 0;
};

class KeymapEditorPlugin : public QWidget, public IKeymapEditorPlugin {
    Q_OBJECT
public:
    // The map and the configuration are the owner's and must outlive the
    // panel; the emulation names the built-in map it compares with.
    KeymapEditorPlugin(bool showDefaultMappingsBox, const char* emulation, Keymap* keymap, GlobalConfig* global,
                       QWidget* owner);
    ~KeymapEditorPlugin() override;

    void RefreshMappedKeys(uint32_t selectKey) override;
    QWidget* GetWidget() override { return this; }
    void ConnectModified(QObject* context, std::function<void(bool)> handler) override
    {
        connect(this, &KeymapEditorPlugin::UpdateKeymapModified, context, std::move(handler));
    }

signals:
    void UpdateKeymapModified(bool bModified);

public slots:
    void OnUnmapSelectedKey();
    void OnMapKey();
    void OnEdit();
    void OnShowDefaultMappings(bool bEnable);

private:
    void EditKey(uint32_t key);
    void UpdateButtons();
    bool ShowsDefaults() const;

    Keymap* keymap_;
    std::unique_ptr<Keymap> defaults_;
    GlobalConfig* global_;
    QGroupBox* m_group;
    QCheckBox* m_showDefaults;
    QTreeWidget* m_keys;
    QPushButton* m_mapKey;
    QPushButton* m_edit;
    QPushButton* m_delete;
};

// Over the process's global configuration; the panel is a child of `owner`.
IKeymapEditorPlugin* CreateKeymapEditorPlugin(bool showDefaultMappingsBox, const char* emulation, Keymap* keymap,
                                              QWidget* owner);
