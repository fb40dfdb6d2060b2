// The logic of the keyword list dialog: the list being edited, the checks
// of a keyword and of the list's name, and which buttons may be used. The
// dialog writes nothing to the store; its caller saves or deletes the list.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "config/model/keyword_lists.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class QWidget;

// Non-regular-expression keywords are at most this long.
const int kMaxKeywordLength = 256;
// A keyword added in the dialog is red.
const uint32_t kNewKeywordColor = 0x000000FFu;

// One row of the list: its keyword, colour (0x00BBGGRR) and whether it is
// a regular expression.
struct KeywordEntry {
    QString keyword;
    uint32_t color = kNewKeywordColor;
    bool regex = false;
};

struct KeywordButtonStates {
    bool remove = false;
    bool ok = false;
    bool setColor = false;
    bool edit = false;
    bool up = false;
    bool down = false;

    bool operator==(const KeywordButtonStates& o) const
    {
        return remove == o.remove && ok == o.ok && setColor == o.setColor && edit == o.edit && up == o.up &&
               down == o.down;
    }
};

// After construction, an add or a removal. `selected` is the one selected
// row, or -1 when none or several are.
KeywordButtonStates ComputeKeywordButtons(int rows, bool hasCurrent, int selectedCount, int selected, bool useColor);
// After a change of selection: Remove and Set Color follow the selection.
KeywordButtonStates ComputeKeywordSelectionButtons(int rows, int selectedCount, int selected, bool useColor);

class KeywordListPropertiesDialogBase {
public:
    // Takes over the reference of `list`.
    KeywordListPropertiesDialogBase(HighlightConfig* list, bool isNew, bool useColor);
    virtual ~KeywordListPropertiesDialogBase();

    // Whether a row holds the keyword: exact text, case-sensitive when
    // "Match case" is checked or the keyword is a regular expression.
    virtual bool IsKeywordInList(const QString& keyword, bool regex) = 0;
    // A copy of every row's entry, top to bottom.
    virtual void CollectKeywords(std::vector<KeywordEntry>& entries) = 0;

    // Shows the first failing check's message (warning icon) over `parent`.
    bool ValidateKeyword(const QString& keyword, bool regex, bool skipDuplicate, QWidget* parent);
    // OK's checks of the typed name; on success the list takes the name
    // (without surrounding blanks), the match-case flag and the rows.
    bool AcceptList(const QString& typedName, bool matchCase, QWidget* parent);

    HighlightConfig* List() const { return list_; }
    const VString& Name() const { return name_; }
    bool MatchCase() const { return matchCase_; }
    bool IsNew() const { return isNew_; }
    bool UseColor() const { return useColor_; }
    bool Deleted() const { return deleted_; }

    // The list's stored entries, as rows.
    std::vector<KeywordEntry> LoadedEntries() const;

protected:
    void SetDeleted() { deleted_ = true; }

private:
    VUnknownPointer<HighlightConfig> list_;
    VString name_;
    bool matchCase_;
    bool isNew_;
    bool useColor_;
    bool deleted_ = false;
};
