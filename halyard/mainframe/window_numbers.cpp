/*
 * Counts windows with one atomic counter that starts at 1, leaving 0 to mean that no window shows
 * the session.
 */
#include "halyard/mainframe/window_numbers.h"

#include <atomic>

#include "halyard/session/term_session.h"

namespace Halyard {

uint32_t NextWindowNumber()
{
    static std::atomic<uint32_t> counter{0};
    return ++counter;
}

uint32_t GetSessionWindowNumber(TermSession* session)
{
    ITermDoc* doc = session ? session->GetDocument() : nullptr;
    return doc ? doc->GetWindowNumber() : 0;
}

}  // namespace Halyard
