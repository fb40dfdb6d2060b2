/*
 * Holds the rules behind a keyword list dialog, apart from its widgets. Two functions turn row and
 * selection counts into button states. The base class turns the list's entries into rows, checks
 * single keywords, and on acceptance checks the name and copies the rows back into the list. It
 * reaches the edited rows only through the virtual IsKeywordInList and CollectKeywords, which the
 * dialog supplies.
 */
#include "options/session_options/keyword_list_dialog_base.h"

#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/string_bridges.h"
#include "options/helpers/name_checks.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kMessageKeywordBlank = 0xE138001Au;
const uint32_t kMessageKeywordListed = 0xE138001Bu;
const uint32_t kMessageKeywordTooLong = 0xE1380035u;
const uint32_t kMessageReservedListName = 0xE1380120u;
const uint32_t kTextKeywordListKind = 0x613800F8u;
const uint32_t kTextNewList = 0x61370070u;

const uint32_t kRegexFlag = 1;

// Returns false in every case, so that a check can show its message and fail in one return
// statement.
bool Refuse(QWidget* parent, uint32_t code, const QString& argument)
{
    VReportMessageParams message(code);
    message.AddArgument(argument.toUtf8().constData());
    VReportMessageBox(parent, message, kBoxOk | kBoxIconWarning, nullptr);
    return false;
}

bool StoredListExists(const VString& name)
{
    VProfileStore store(nullptr);
    // The key is tested before it is dereferenced; without a root key the name counts as not
    // stored.
    return store.GetRootKey() && SessionDatabase(*store.GetRootKey()).KeywordListExists(name.GetString());
}

}  // namespace

KeywordButtonStates ComputeKeywordButtons(int rows, bool hasCurrent, int selectedCount, int selected, bool useColor)
{
    KeywordButtonStates s;
    bool one = selectedCount == 1 && selected >= 0;
    s.remove = rows > 0 && hasCurrent;
    s.ok = rows > 0;
    s.setColor = useColor && hasCurrent;
    s.edit = one;
    // Up needs a row above and Down one below: with three rows, row 0 can only go down and row 2
    // only up.
    s.up = rows > 0 && one && selected > 0;
    s.down = one && selected < rows - 1;
    return s;
}

KeywordButtonStates ComputeKeywordSelectionButtons(int rows, int selectedCount, int selected, bool useColor)
{
    // No current row is passed because Remove and Set Color are overwritten below, where the
    // selection alone decides them.
    KeywordButtonStates s = ComputeKeywordButtons(rows, false, selectedCount, selected, useColor);
    s.remove = selectedCount > 0;
    s.setColor = useColor && selectedCount > 0;
    return s;
}

// A null list is allowed: it gives an empty name and match-case off.
KeywordListPropertiesDialogBase::KeywordListPropertiesDialogBase(HighlightConfig* list, bool isNew, bool useColor)
    : list_(list),
      name_(list ? list->GetName() : VString()),
      matchCase_(list && list->GetMatchCase()),
      isNew_(isNew),
      useColor_(useColor)
{
}

KeywordListPropertiesDialogBase::~KeywordListPropertiesDialogBase() {}

std::vector<KeywordEntry> KeywordListPropertiesDialogBase::LoadedEntries() const
{
    std::vector<KeywordEntry> entries;
    if (!list_)
        return entries;
    for (const HighlightKeyword& k : list_->GetKeywords())
        entries.push_back({ToQString(k.keyword), k.color, (k.flags & kRegexFlag) != 0});
    return entries;
}

bool KeywordListPropertiesDialogBase::ValidateKeyword(const QString& keyword, bool regex, bool skipDuplicate,
                                                      QWidget* parent)
{
    // The checks stop at the first failure. Whitespace of any kind is refused, even within a
    // regular expression.
    for (QChar c : keyword)
        if (c.isSpace())
            return Refuse(parent, kMessageKeywordBlank, keyword);
    if (!skipDuplicate && IsKeywordInList(keyword, regex))
        return Refuse(parent, kMessageKeywordListed, keyword);
    // A length of 256 passes and 257 is refused; the message gets the limit, not the keyword.
    if (!regex && keyword.size() > kMaxKeywordLength)
        return Refuse(parent, kMessageKeywordTooLong, QString::number(kMaxKeywordLength));
    return true;
}

bool KeywordListPropertiesDialogBase::AcceptList(const QString& typedName, bool matchCase, QWidget* parent)
{
    VString name;
    VStringFromQString(name, typedName.trimmed());
    matchCase_ = matchCase;
    // The name becomes a store key: checked before the caller saves it.
    std::string kind = MessageLine(kTextKeywordListKind).toStdString();
    if (!ValidateEntityName(name_.GetString(), name.GetString(), isNew_, kind.c_str(), StoredListExists(name)))
        return false;
    if (ToQString(name) == MessageLine(kTextNewList))
        return Refuse(parent, kMessageReservedListName, ToQString(name));
    std::vector<KeywordEntry> rows;
    CollectKeywords(rows);
    std::vector<HighlightKeyword> keywords;
    for (const KeywordEntry& row : rows) {
        HighlightKeyword k;
        VStringFromQString(k.keyword, row.keyword);
        k.color = row.color;
        k.flags = row.regex ? kRegexFlag : 0;
        keywords.push_back(k);
    }
    // Nothing in the list changes until the name has passed and all rows are converted. name_
    // waits too, as a retry hands it to the name check again as the name before the edit.
    name_ = name;
    if (list_) {
        list_->SetMatchCase(matchCase_);
        list_->SetKeywords(keywords);
        list_->SetName(name_.GetString());
    }
    return true;
}
