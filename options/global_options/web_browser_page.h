// A page the global options dialog makes with the terminal pages but never
// puts in its tree.
#pragma once

#include "widgets/property_tree/property_tree_page.h"

class GlobalWebBrowserPage : public VPropertyTreePage {
    Q_OBJECT
public:
    GlobalWebBrowserPage();
};
