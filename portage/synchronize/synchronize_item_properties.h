// The read-only properties of one compared file: name, type, and per side
// the host, path, size and time. A local side is read from disk now.
#pragma once

#include <QIcon>
#include <QWidget>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class ComparisonItem;
class QLabel;

// What the page shows of one side; the session is 0 for the local side.
struct SynchronizeSideInfo {
    uint32_t sessionId = 0;
    VString path;     // empty: the side has no entry
    uint64_t knownSize = 0;
    uint64_t modified = 0;   // 100-ns units since 1601, remote sides only
};

class SynchronizeFilePropertiesPageBase {
public:
    virtual ~SynchronizeFilePropertiesPageBase() = default;
    // Fills the ten texts; true when a type icon was found.
    void Fill(const SynchronizeSideInfo& source, const SynchronizeSideInfo& target);
    // "%1 bytes" below 1024, else "%1 (%2 bytes)".
    static VString SizeText(uint64_t size);

    VString type, name;
    VString sourceHost, sourcePath, sourceSize, sourceDate;
    VString targetHost, targetPath, targetSize, targetDate;

protected:
    virtual void SetTypeIcon(const QIcon& icon, bool available) = 0;
    virtual void ShowTexts() = 0;

private:
    void FillSide(const SynchronizeSideInfo& side, VString& host, VString& path, VString& size, VString& date,
                  VString& extension);
};

class SynchronizeFilePropertiesPage : public QWidget, public SynchronizeFilePropertiesPageBase {
    Q_OBJECT
public:
    explicit SynchronizeFilePropertiesPage(QWidget* parent);

protected:
    void SetTypeIcon(const QIcon& icon, bool available) override;
    void ShowTexts() override;

private:
    QLabel* Value(const char* name);
};

class SynchronizePropertiesDialog : public VDialog {
    Q_OBJECT
public:
    SynchronizePropertiesDialog(ComparisonItem* item, const QString& title, QWidget* parent);
    SynchronizeFilePropertiesPage* Page() const { return m_page; }
    // The two sides of an item as the page takes them.
    static void SidesOf(ComparisonItem* item, SynchronizeSideInfo& source, SynchronizeSideInfo& target);

private:
    SynchronizeFilePropertiesPage* m_page;
};
