// The parent holder most prompting objects derive from.
#pragma once

#include "foundation/base/parentable.h"

// A plain value: copies share the parent pointer.
class VParentable : public IParentable {
public:
    // The default parent now: what the installed source gives (the graphical
    // programs install the active window), else null.
    VParentable();
    VParentable(const VParentable& other) = default;
    VParentable& operator=(const VParentable& other) = default;
    virtual ~VParentable() = default;

    QWidget* GetParent() override { return parent_; }
    void SetParent(QWidget* parent) override { parent_ = parent; }

private:
    QWidget* parent_;
};

// Not owned; null makes the default parent null.
void SetDefaultParentSource(QWidget* (*source)());
