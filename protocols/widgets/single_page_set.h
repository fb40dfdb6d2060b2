// The page set of a protocol whose options are one page under the
// protocol's parent page (serial, Telnet).
#pragma once

#include <QPointer>

#include "foundation/base/unknown.h"
#include "protocols/modules/protocol_pages.h"
#include "widgets/property_tree/property_tree_dialog_interface.h"
#include "widgets/property_tree/property_tree_page.h"

template <class Page>
class SinglePageProtocolPages : public VUnknown<IProtocolPages> {
public:
    // Takes the page; it goes under `parentPage` when one is given.
    SinglePageProtocolPages(Page* page, VPropertyTreePage* parentPage) : m_page(page)
    {
        if (parentPage)
            parentPage->AddSubPage(page);
    }
    ~SinglePageProtocolPages() override { delete m_page; }
    SinglePageProtocolPages(const SinglePageProtocolPages&) = delete;
    SinglePageProtocolPages& operator=(const SinglePageProtocolPages&) = delete;

    void InsertPages(IPropertyTreeDialog* dialog, SessionConfig*) override { dialog->UnhidePage(m_page); }
    void RemovePages(IPropertyTreeDialog* dialog) override { dialog->HidePage(m_page); }
    void ReleasePages(IPropertyTreeDialog* dialog) override { dialog->ReservedPageOperation(m_page); }

    Page* GetPage() const { return m_page; }

private:
    // The dialog's page stack owns it once added; what is left goes with the set.
    QPointer<Page> m_page;
};
