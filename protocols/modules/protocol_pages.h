// A protocol's page set in an options dialog: made once per dialog,
// shown and hidden as the protocol is chosen, released when it closes.
#pragma once

#include "foundation/base/unknown.h"

class IPropertyTreeDialog;
class SessionConfig;

class IProtocolPages : public IUnknown {
public:
    virtual void InsertPages(IPropertyTreeDialog* dialog, SessionConfig* session) = 0;
    virtual void RemovePages(IPropertyTreeDialog* dialog) = 0;
    virtual void ReleasePages(IPropertyTreeDialog* dialog) = 0;
};
