// The stand-alone editor of key-map files: a file name, loading another
// file, saving (under another name when writing fails) and a question about
// unsaved changes on Close. The logic is the base's; the dialog builds the
// form around the configuration library's key-map panel.
//
//   KeymapEditorDialog dialog("Custom", "/home/u/my.key", window);
//   dialog.exec();
//   VString saved = dialog.GetFileName();
#pragma once

#include <QDialog>

#include <memory>

#include "config/keys/keymap.h"
#include "foundation/text/vstring.h"

class QLineEdit;
class IKeymapEditorPlugin;

namespace Halyard {

class KeymapEditorDialogBase {
public:
    // "Custom" reads the map from the file; other names start empty.
    KeymapEditorDialogBase(const char* keymapName, const char* fileName);
    virtual ~KeymapEditorDialogBase() = default;

    VString GetFileName() const { return m_fileName; }
    // The file the last successful save wrote; empty before one.
    VString GetSavedFileName() const { return m_savedFileName; }
    Keymap& GetKeymap() { return *m_keymap; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    // A failure to read at construction; 0 when none.
    uint32_t GetLoadFailure() const { return m_loadFailure; }

    void Open();
    void Save();
    void SaveAs();
    // True when the editor may close.
    bool QueryClose();

protected:
    virtual void UpdateControls() {}
    // A chooser: false when cancelled.
    virtual bool ChooseFile(bool open, uint32_t title, const VString& initial, VString* path) = 0;
    // A message box of the type with the code's text and `argument`; its result code.
    virtual int Ask(uint32_t code, const VString& argument, unsigned type) = 0;

private:
    bool Write(const VString& path);

    std::unique_ptr<Keymap> m_keymap;
    VString m_fileName;
    VString m_savedFileName;
    VString m_folder;
    bool m_modified = false;
    uint32_t m_loadFailure = 0;
};

class KeymapEditorDialog : public QDialog, public KeymapEditorDialogBase {
    Q_OBJECT
public:
    KeymapEditorDialog(const char* keymapName, const char* fileName, QWidget* parent);

public slots:
    void OnOpen();
    void OnSave();
    void OnSaveAs();
    void OnClose();
    // A report of no change keeps an earlier change: only a save clears it.
    void OnUpdateKeymapModified(bool bModified)
    {
        if (bModified)
            SetModified(true);
    }

protected:
    void UpdateControls() override;
    bool ChooseFile(bool open, uint32_t title, const VString& initial, VString* path) override;
    int Ask(uint32_t code, const VString& argument, unsigned type) override;

private:
    QLineEdit* m_edit;
    IKeymapEditorPlugin* m_panel = nullptr;
};

}  // namespace Halyard
