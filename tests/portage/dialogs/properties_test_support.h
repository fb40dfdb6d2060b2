// Entries for the Properties dialog tests, and the dialog's controls by name.
#pragma once

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cstdint>

#include "engine/records/file_attributes.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "portage/dialogs/remote_file_properties_dialog.h"

namespace twtest {

// Entries the test owns, as a selection the dialog reads.
class Selection {
public:
    ~Selection()
    {
        // Balances the new in Add, so a dialog built on these entries has to be destroyed before
        // its Selection; declaring the Selection first does that.
        for (FileAttributes* entry : entries)
            entry->Release();
    }
    FileAttributes* Add(const char* name, uint32_t mode, bool folder = false, uint64_t size = 0)
    {
        auto* entry = new FileAttributes;
        entry->SetName(name);
        entry->SetParentPath("/home/user", -1);
        entry->SetMode(mode);
        entry->SetSize(size);
        entry->SetAttributeBits(folder ? FileAttributes::kFolder : FileAttributes::kRegularFile);
        entry->SetOwner("owner");
        entry->SetGroup("staff");
        // Counts 100 ns ticks since 1601, with 116444736000000000 ticks up to 1970; 1600000000
        // seconds later is 13 September 2020 UTC.
        entry->SetModificationTime(uint64_t(1600000000) * 10000000ULL + 116444736000000000ULL);
        entries.Add(entry);
        return entry;
    }
    VArray<FileAttributes*> entries;
};

// Searches the form's whole widget tree and gives null when no child has both this type and this
// object name.
template <class T>
T* Child(QWidget* form, const char* name)
{
    return form->findChild<T*>(name);
}

// A missing label yields a text such as "<no plblOwner>", so a comparison fails with the name
// instead of crashing.
inline QString LabelText(QWidget* form, const char* name)
{
    QLabel* label = Child<QLabel>(form, name);
    return label ? label->text() : QString("<no %1>").arg(name);
}

inline QPushButton* StandardButton(QWidget* form, QDialogButtonBox::StandardButton which)
{
    auto* box = Child<QDialogButtonBox>(form, "pbtnbox");
    return box ? box->button(which) : nullptr;
}

}  // namespace twtest
