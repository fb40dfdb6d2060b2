// An address filter of the SSH forwarding settings: a deny list and an
// allow list of networks or single addresses, stored as one string value
// such as "allow,127.0.0.0/255.0.0.0,0 deny,0.0.0.0/0.0.0.0,0".
#pragma once

#include <cstdint>

#include "config/profile_values.h"
#include "foundation/addresses/internet_address.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

class ProfileAddrFilter : public VProfile2<VString, VProfileSz> {
public:
    enum { kNetwork = 0, kSingle = 1, kUnset = -1 };

    struct FilterItem {
        int kind = kUnset;
        VUnknownPointer<IInternetAddress> address;   // port 0: any port
        int prefixLength = 0;
    };

    ProfileAddrFilter() {}
    ProfileAddrFilter(const ProfileAddrFilter& other);
    ProfileAddrFilter& operator=(const ProfileAddrFilter&) = delete;

    // The stored text, or the default (modified) when there is none.
    void LoadFilter(VProfileKey* key, const char* defaultText);
    // Replaces both lists; items that do not parse are left out.
    void SetFilterText(const char* text);

    // True for a numeric address that no deny item matches, or that an
    // allow item matches; false for any other text.
    bool IsAllowed(const char* host, uint16_t port) const;
    // One deny item for every address and port, and only loopback
    // addresses allowed.
    bool AllowsOnlyLoopback() const;
    static bool MatchesEntry(const FilterItem& item, IInternetAddress* address);
    // Appends each item's text followed by a blank.
    static void FormatEntries(VString& out, const VArray<FilterItem>& list, const char* keyword);
    // Cuts the leading run of non-separators and the separator after it off
    // the text; the text becomes empty when no separator occurs.
    static VString SplitToken(VString& text, const char* separators);

    const VArray<FilterItem>& GetDenyList() const { return m_deny; }
    const VArray<FilterItem>& GetAllowList() const { return m_allow; }
    void AddItem(bool allow, int kind, const char* host, int prefixLength, uint16_t port);
    // The text of the lists, allow items first.
    VString FormatText() const;

    void Revert() override;
    void CopyFrom(const VProfileData& other) override;

private:
    void Rebuild();

    VArray<FilterItem> m_deny;
    VArray<FilterItem> m_allow;
};
