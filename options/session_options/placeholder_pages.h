// The terminal client's session pages, which come with its options: each
// keeps its place in the tree and shows and writes nothing, so a session's
// terminal settings stay as stored.
#pragma once

#include "widgets/property_tree/property_tree_page.h"

class SessionPlaceholderPage : public VPropertyTreePage {
    Q_OBJECT
public:
    // "Tree text:Heading".
    explicit SessionPlaceholderPage(const char* title);
};
