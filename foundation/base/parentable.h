// The window on which an object that is not a widget shows its prompts.
// Objects offer it through QueryInterface(IID_IParentable).
#pragma once

#include "foundation/base/unknown.h"

class QWidget;

extern const IID IID_IParentable;

class IParentable {
public:
    virtual QWidget* GetParent() = 0;
    virtual void SetParent(QWidget* parent) = 0;

protected:
    ~IParentable() = default;
};
