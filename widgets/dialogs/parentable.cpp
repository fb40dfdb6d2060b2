#include "widgets/dialogs/parentable.h"

#include <atomic>

namespace {

// A function, so a program without windows links no window code here.
std::atomic<QWidget* (*)()> g_defaultParent{nullptr};

}  // namespace

VParentable::VParentable()
{
    QWidget* (*source)() = g_defaultParent.load();
    parent_ = source ? source() : nullptr;
}

void SetDefaultParentSource(QWidget* (*source)()) { g_defaultParent.store(source); }
