#include "widgets/choosers/file_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

#include "foundation/base/platform_utils.h"
#include "foundation/files/paths.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/helpers/string_bridges.h"

namespace {

QString Utf8(const char* text)
{
    return text ? ToQString(VString(text)) : QString();
}

// The file name's completer list closes on a press outside it and keeps
// the press; the release after it is not delivered where the press was.
// The user pressed a control of the dialog, which gets both. The list can
// also come while a button is held on a control (it comes again when a typed
// folder's listing arrives): it would take that press's release, so the
// control is given it and the list closes, as for a press outside it.
class CompleterClickPassOn : public QObject {
public:
    CompleterClickPassOn(QWidget* popup, QWidget* dialog) : QObject(popup), m_popup(popup), m_dialog(dialog)
    {
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (m_waiting && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (type == QEvent::MouseButtonRelease) {
                EndPress(*mouse, true);
                return true;
            }
            // The release went where no filter sees it: the control lets go
            // without a click, and this press is the user's next one.
            EndPress(*mouse, false);
        }
        if (type == QEvent::MouseButtonPress && watched == m_popup)
            return PassOnPress(static_cast<QMouseEvent*>(event));
        if (type == QEvent::Show && watched == m_popup && QGuiApplication::mouseButtons() != Qt::NoButton)
            TakeHeldPress();
        return false;
    }

private:
    bool PassOnPress(QMouseEvent* mouse)
    {
        QWidget* target = QApplication::widgetAt(mouse->globalPos());
        if (m_popup->rect().contains(mouse->pos()) || !target || target->window() != m_dialog)
            return false;
        m_popup->hide();
        PassOn(target, QEvent::MouseButtonPress, mouse->globalPos(), *mouse);
        WaitForRelease(target);
        return true;
    }
    // The list shows while a button is held: the press went to the
    // dialog's control where the pointer is, as the list was not there.
    void TakeHeldPress()
    {
        if (!m_waiting) {
            QWidget* target = m_dialog->childAt(m_dialog->mapFromGlobal(QCursor::pos()));
            if (!target)
                return;
            WaitForRelease(target);
        }
        m_closeAtRelease = true;
    }
    // Wherever the release is sent, it ends this press.
    void WaitForRelease(QWidget* target)
    {
        m_pressed = target;
        m_waiting = true;
        qApp->installEventFilter(this);
    }
    // The pressed control's release where `mouse` is, or, with no click,
    // just outside it.
    void EndPress(const QMouseEvent& mouse, bool click)
    {
        qApp->removeEventFilter(this);
        m_waiting = false;
        QPointer<QWidget> target = m_pressed;
        m_pressed = nullptr;
        // Not on a press: it is on its way to the list.
        if (click && m_closeAtRelease)
            m_popup->hide();
        m_closeAtRelease = false;
        if (target)
            PassOn(target, QEvent::MouseButtonRelease,
                   click ? mouse.globalPos() : target->mapToGlobal(QPoint(-1, -1)), mouse);
    }
    static void PassOn(QWidget* target, QEvent::Type type, const QPoint& at, const QMouseEvent& mouse)
    {
        QMouseEvent copy(type, target->mapFromGlobal(at), at, mouse.button(),
                         type == QEvent::MouseButtonRelease ? Qt::NoButton : mouse.buttons(), mouse.modifiers());
        QApplication::sendEvent(target, &copy);
    }

    QWidget* m_popup;
    QWidget* m_dialog;
    QPointer<QWidget> m_pressed;
    bool m_waiting = false;
    // The list came during the press.
    bool m_closeAtRelease = false;
};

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
    if (auto* name = findChild<QLineEdit*>("fileNameEdit"))
        if (QCompleter* completer = name->completer())
            new CompleterClickPassOn(completer->popup(), this);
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
