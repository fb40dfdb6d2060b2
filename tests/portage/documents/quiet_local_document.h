// A local document whose message boxes are recorded and answered OK, for
// the view and window tests.
#pragma once

#include <string>
#include <vector>

#include "portage/documents/local_document.h"
#include "widgets/dialogs/result_codes.h"

namespace twtest {

class QuietLocalDocument : public LocalDocument {
public:
    using LocalDocument::LocalDocument;
    std::vector<std::string> boxes;

protected:
    int ShowMessage(const char* text, unsigned) override
    {
        boxes.push_back(text);
        return kResultOk;
    }
};

}  // namespace twtest
