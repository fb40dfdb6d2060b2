// The toolkit's file dialog used the Win32 way: one constructor taking
// every option, DoModal answering 1 or 2, and a filter text (file_filters.h).
#pragma once

#include <QFileDialog>
#include <QStringList>

#include "foundation/text/vstring.h"

const unsigned kFileDialogReadOnly = 0x1;
const unsigned kFileDialogConfirmOverwrite = 0x2;

// The chosen path, the patterns per filter and what follows from them.
class VFileDialogBase {
public:
    virtual ~VFileDialogBase() = default;

    VString GetPathName() const { return Path; }
    VString GetFileName() const;
    // The file name cut before its last ".".
    VString GetFileTitle() const;
    // 1-based position of the selected name filter; 0 when not among them.
    virtual int GetFilterIndex() const = 0;

    // The selected filter's pattern without "*" and "." becomes the suffix.
    void FilterSelected();

    VString Path;
    QStringList DefaultSuffixes;

protected:
    virtual void ApplyDefaultSuffix(const QString& suffix) = 0;
};

class VFileDialog : public QFileDialog, public VFileDialogBase {
    Q_OBJECT
public:
    // Texts are UTF-8, null for none. `defaultFile` counts only when
    // `initialPath` is empty; an initial path with "*" picks a filter.
    VFileDialog(bool open, const char* defaultFile, const char* title, const char* acceptLabel,
                const char* defaultSuffix, const char* initialPath, unsigned flags,
                const char* filterText, QWidget* parent);

    // 1 with Path the first chosen path, or 2 leaving Path as it was.
    virtual int DoModal();

    VString GetFolderPath() const;
    int GetFilterIndex() const override;
    // Only while Path is empty; null gives the toolkit's default.
    void SetInitialDirectory(const char* folder);
    void SetFolderMode();
    // 1-based; out of range does nothing.
    void SetFilterIndex(int n);

protected slots:
    void OnFilterSelected(const QString& filter);

protected:
    void ApplyDefaultSuffix(const QString& suffix) override { setDefaultSuffix(suffix); }
};
