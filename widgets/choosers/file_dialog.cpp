#include "widgets/choosers/file_dialog.h"

#include "foundation/base/platform_utils.h"
#include "foundation/files/paths.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/helpers/string_bridges.h"

namespace {

QString Utf8(const char* text)
{
    return text ? ToQString(VString(text)) : QString();
}

}  // namespace

VString VFileDialogBase::GetFileName() const
{
    VString folder, name;
    SplitPathToFolderAndName(Path, folder, name);
    return name;
}

VString VFileDialogBase::GetFileTitle() const
{
    VString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

void VFileDialogBase::FilterSelected()
{
    int n = GetFilterIndex();
    // A filter that is not among ours leaves the suffix alone.
    if (n < 1 || n > DefaultSuffixes.size())
        return;
    QString suffix = DefaultSuffixes[n - 1];
    suffix.remove('*');
    suffix.remove('.');
    ApplyDefaultSuffix(suffix);
}

VFileDialog::VFileDialog(bool open, const char* defaultFile, const char* title, const char* acceptLabel,
                         const char* defaultSuffix, const char* initialPath, unsigned flags,
                         const char* filterText, QWidget* parent)
    : QFileDialog(parent, Utf8(title), QString(), QString())
{
    // The toolkit's own dialog: the platform one cannot be driven or tested.
    setOption(QFileDialog::DontUseNativeDialog, true);
    if (open) {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
    } else {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
    }
    setOption(QFileDialog::ReadOnly, (flags & kFileDialogReadOnly) != 0);
    setOption(QFileDialog::DontConfirmOverwrite, (flags & kFileDialogConfirmOverwrite) == 0);
    if (filterText)
        setNameFilters(ParseFileFilterText(filterText, DefaultSuffixes));

    QString initial = Utf8(initialPath);
    initial.replace('\\', '/');
    if (!initial.isEmpty() && !initial.contains('*')) {
        AssignVStringFromQString(Path, initial);
        selectFile(initial);
    } else if (!initial.isEmpty()) {
        for (const QString& filter : nameFilters()) {
            if (filter.contains(initial, Qt::CaseSensitive)) {
                selectNameFilter(filter);
                break;
            }
        }
    } else {
        VString parent = defaultFile ? GetParentFolder(VString(defaultFile)) : VString();
        if (parent.IsEmpty())
            GetUserDataFolder(parent);
        setDirectory(ToQString(parent));
        if (defaultFile && *defaultFile) {
            Path = defaultFile;
            selectFile(Utf8(defaultFile));
        }
    }
    if (acceptLabel)
        setLabelText(QFileDialog::Accept, Utf8(acceptLabel));
    if (defaultSuffix)
        setDefaultSuffix(Utf8(defaultSuffix));
    connect(this, &QFileDialog::filterSelected, this, &VFileDialog::OnFilterSelected);
}

int VFileDialog::DoModal()
{
    if (exec() != QDialog::Accepted)
        return 2;
    QStringList chosen = selectedFiles();
    if (!chosen.isEmpty())
        AssignVStringFromQString(Path, chosen.first());
    return 1;
}

VString VFileDialog::GetFolderPath() const
{
    VString folder;
    AssignVStringFromQString(folder, directory().absolutePath());
    return folder;
}

int VFileDialog::GetFilterIndex() const
{
    return nameFilters().indexOf(selectedNameFilter()) + 1;
}

void VFileDialog::SetInitialDirectory(const char* folder)
{
    if (Path.IsEmpty())
        setDirectory(Utf8(folder));
}

void VFileDialog::SetFolderMode()
{
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
}

void VFileDialog::SetFilterIndex(int n)
{
    QStringList filters = nameFilters();
    if (n >= 1 && n <= filters.size())
        selectNameFilter(filters[n - 1]);
}

void VFileDialog::OnFilterSelected(const QString&)
{
    FilterSelected();
}
