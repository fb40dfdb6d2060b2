// Owner and group names between the SFTP form ("name@domain", the special
// principals, "n@{UID}") and local account numbers.
#pragma once

#include <cstdint>

#include "foundation/containers/varray.h"
#include "foundation/text/vunicode_string.h"

namespace SSH2 {

// Lets the caller translate names the standard rules cannot.
class ITranslationHelper {
public:
    virtual ~ITranslationHelper() {}
    virtual bool TranslateName(int32_t* id, const VUnicodeString& name) = 0;
    virtual bool OnUntranslatableName(int32_t* id, const VUnicodeString& name) = 0;
};

// Collects the names it was asked about; translates none.
class TranslationHelper : public ITranslationHelper {
public:
    bool TranslateName(int32_t* id, const VUnicodeString& name) override;
    bool OnUntranslatableName(int32_t* id, const VUnicodeString& name) override;
    const VArray<VUnicodeString>& GetUntranslatable() const { return m_untranslatable; }

private:
    VArray<VUnicodeString> m_untranslatable;
};

// The owner or group text of a local id; always succeeds (an id without an
// account gives "n@{UID}" / "n@{GID}" and a warning as the last error).
VUnicodeString IdToName(int32_t id, bool isGroup);
// The local id of an owner or group text; false with the last error set.
bool NameToId(const VUnicodeString& text, bool isGroup, ITranslationHelper* helper, int32_t* id);
// The form version 3 packets carry.
VUnicodeString ToLocalName(const VUnicodeString& text);
// The principal form of a name a user typed.
VUnicodeString NormalizePrincipal(const VUnicodeString& text);

}  // namespace SSH2
