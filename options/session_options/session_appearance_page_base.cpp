/*
 * Holds the appearance page's working state apart from its widgets, which a derived page reaches
 * through the virtual calls. Fonts and cursor colour are copied out of the session on
 * construction, and edits then take different routes. A newly chosen font goes into the session at
 * once, scheme edits gather in the page's own list until WriteSchemes hands them to the global
 * one, and keyword lists go straight to the profile store. SelectedScheme links the parts: new
 * schemes start from it and the keyword dialogs take their background from it.
 */
#include "options/session_options/session_appearance_page_base.h"

#include <QComboBox>

#include <cmath>
#include <cstring>

#include "config/model/config_library_setup.h"
#include "config/model/global_config.h"
#include "config/model/keyword_lists.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/text_codec.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/helpers/combo_helpers.h"
#include "widgets/helpers/string_bridges.h"
#include "options/dialogs/choosers.h"
#include "options/session_options/color_scheme_editor.h"
#include "options/session_options/keyword_list_dialog.h"
#include "options/session_options/new_color_scheme_dialog.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kMessageSchemeExists = 0x613800EDu;
const uint32_t kMessageListGone = 0xE138001Du;
const uint32_t kTextDefaultEncoding = 0x613800EEu;
const uint32_t kTextNoEncoding = 0x613800EFu;

// The sign of lfHeight is ignored and a dpi of zero or less counts as 96. Adding 0.5 before the
// cast rounds to the nearest point: height -13 at 96 dpi gives 9.75 + 0.5 = 10.25, so 10.
int PointSize(const VLogFont& font, int dpi)
{
    return int(std::abs(double(font.lfHeight)) * 72.0 / double(dpi > 0 ? dpi : 96) + 0.5);
}

VString Line(uint32_t code)
{
    VString text;
    VStringFromQString(text, MessageLine(code));
    return text;
}

}  // namespace

VStringArray BuildEncodingNames(const VString& current, int& separator)
{
    VStringArray names;
    names.Add(Line(kTextDefaultEncoding));
    VArray<VString> builtIn;
    GetAvailableTextCodecNames(builtIn);
    for (unsigned i = 0; i < builtIn.GetCount(); ++i)
        names.Add(builtIn[i]);
    names.Add(Line(kTextNoEncoding));
    // With three built-in codecs the count here is 1 + 3 + 1 = 5: entries 0 to 4 come before the
    // separator and the toolkit names start at 5.
    separator = int(names.GetCount());
    VArray<VString> toolkit;
    GetToolkitTextCodecNames(toolkit);
    for (unsigned i = 0; i < toolkit.GetCount(); ++i)
        if (names.Find(toolkit[i].GetString()) < 0)
            names.Add(toolkit[i]);
    // A stored value that neither codec list knows becomes the last entry, so the combo can still
    // show it.
    if (names.Find(current.GetString()) < 0)
        names.Add(current);
    return names;
}

bool SameChosenFont(const VLogFont& a, const VLogFont& b, int dpi)
{
    // Sizes are compared after rounding to points, so different heights can be equal: -14 and -15
    // at 96 dpi both come to 11.
    return PointSize(a, dpi) == PointSize(b, dpi) && a.lfItalic == b.lfItalic && a.lfWeight == b.lfWeight &&
           a.lfCharSet == b.lfCharSet && strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

bool DefaultSessionUnicodeLineDrawing()
{
    VProfileStore store(nullptr);
    VUnknownPointer<SessionConfig> defaults;
    if (store.GetRootKey())
        defaults = SessionDatabase(*store.GetRootKey()).LoadSession("Default");
    // Without a root key or a loaded "Default" session, the answer is the value a new
    // SessionConfig starts with.
    if (!defaults)
        defaults = new SessionConfig();
    return defaults->GetTerminalConfig().m_unicodeLineDrawing.GetValue();
}

// `session` is read in the initializer list and must not be null; `global` may be, and its users
// below test for it.
SessionAppearancePageBase::SessionAppearancePageBase(SessionConfig* session, GlobalConfig* global,
                                                     int32_t blinkInterval, bool* keywordListsChanged)
    : global_(global),
      blinkInterval_(blinkInterval),
      keywordListsChanged_(keywordListsChanged),
      normalFont_(session->GetTerminalConfig().m_normalFont.GetValue()),
      narrowFont_(session->GetTerminalConfig().m_narrowFont.GetValue()),
      cursorColor_(session->GetTerminalConfig().m_cursorColor.GetValue())
{
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
}

SessionAppearancePageBase::~SessionAppearancePageBase() = default;

void SessionAppearancePageBase::FillEncodingCombo(QComboBox* combo, const VString& current)
{
    int separator = 0;
    encodingNames_ = BuildEncodingNames(current, separator);
    VStringArray upToSeparator;
    for (int i = 0; i < separator; ++i)
        upToSeparator.Add(encodingNames_[unsigned(i)]);
    SetEncodingSeparatorIndex(upToSeparator);
    combo->clear();
    FillComboFromStringArray(combo, encodingNames_, current);
}

bool SessionAppearancePageBase::TakeFont(bool narrow, const VLogFont& chosen, int dpi)
{
    VLogFont& member = narrow ? narrowFont_ : normalFont_;
    // An equal font leaves both the session and the member untouched, so a height that differs
    // only within the rounding is not stored.
    if (SameChosenFont(member, chosen, dpi))
        return false;
    TerminalConfig& t = session_->GetTerminalConfig();
    // Stored at once: the dialog's caller puts the session back on Cancel.
    (narrow ? t.m_narrowFont : t.m_normalFont).SetFont(chosen);
    member = chosen;
    return true;
}

// The match is case-sensitive. An unknown name gives 0, the first scheme, and so does an empty
// list, so callers check Count() before using the index.
int SessionAppearancePageBase::SchemeIndex(const char* name) const
{
    for (int i = 0; i < schemes_.Count(); ++i)
        if (strcmp(schemes_.At(i).GetName().GetString(), name) == 0)
            return i;
    return 0;
}

ColorScheme SessionAppearancePageBase::SelectedScheme() const
{
    if (schemes_.Count() == 0)
        return NewColorScheme();
    return schemes_.At(SchemeIndex(schemeName_.GetString())).GetValue();
}

bool SessionAppearancePageBase::EditScheme(QWidget* parent)
{
    if (schemes_.Count() == 0)
        return false;
    int index = SchemeIndex(schemeName_.GetString());
    // The editor works on a copy. It replaces the entry at the same index only after OK with a
    // changed value; otherwise the list and schemesModified_ stay as they were.
    ProfileColorScheme scheme = schemes_.At(index);
    ColorScheme opened = scheme.GetValue();
    if (RunColorSchemeEditor(scheme, blinkInterval_, parent) != kResultOk || scheme.GetValue() == opened)
        return false;
    schemes_.Replace(index, scheme);
    schemesModified_ = true;
    return true;
}

bool SessionAppearancePageBase::NewScheme(QWidget* parent)
{
    VString name;
    if (RunNewColorSchemeDialog(name, parent) != kResultOk)
        return false;
    // The name becomes a store value name: checked before anything else.
    if (!CheckColorSchemeName(name.GetString()))
        return false;
    if (schemes_.Contains(name.GetString())) {
        VReportMessageParams message(kMessageSchemeExists);
        message.AddArgument(name.GetString());
        VReportMessageBox(parent, message, kBoxOk | kBoxIconWarning, nullptr);
        return false;
    }
    // The new scheme starts with the selected one's colours. Unlike in EditScheme, OK without a
    // colour change still counts, because the entry itself is new.
    ProfileColorScheme scheme(SelectedScheme());
    scheme.SetName(name.GetString());
    if (RunColorSchemeEditor(scheme, blinkInterval_, parent) != kResultOk)
        return false;
    schemes_.Append(scheme);
    schemesModified_ = true;
    schemeName_ = name;
    return true;
}

void SessionAppearancePageBase::ChooseCursorColor(QWidget* parent)
{
    // Without a global configuration the chooser starts from default custom colours, and changes
    // to them are dropped. The cursor colour itself stays in the member; the session is not
    // written here.
    CustomColors custom = global_ ? global_->GetColors("Custom Colors") : CustomColors{};
    uint32_t chosen = cursorColor_;
    if (ChooseColor(cursorColor_, chosen, custom.colors, parent) && global_)
        global_->SetColors("Custom Colors", custom);
    cursorColor_ = chosen;
}

void SessionAppearancePageBase::SetKeywordListsChanged()
{
    // The Default Session page passes no flag.
    if (keywordListsChanged_)
        *keywordListsChanged_ = true;
}

QString SessionAppearancePageBase::CreateKeywordList(bool useColor, QWidget* parent)
{
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return QString();
    KeywordListPropertiesDialog dialog(new HighlightConfig(nullptr, nullptr), true, useColor,
                                       SelectedScheme().background[0], parent);
    if (dialog.DoModal() != kResultOk || dialog.Deleted())
        return QString();
    SessionDatabase(*store.GetRootKey()).SaveKeywordList(*dialog.List(), true);
    SetKeywordListsChanged();
    return ToQString(dialog.List()->GetName());
}

// True also covers a list that was already missing from the store. In both cases the name has been
// taken out of the page before returning.
bool SessionAppearancePageBase::EditKeywordList(const QString& name, bool useColor, QWidget* parent)
{
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return false;
    SessionDatabase db(*store.GetRootKey());
    std::string utf8 = name.toStdString();
    HighlightConfig* list = db.LoadKeywordList(utf8.c_str());
    if (!list) {
        // Gone since the page was filled: the dialog needs a loaded list.
        VReportMessageParams message(kMessageListGone);
        message.AddArgument(utf8.c_str());
        VReportMessageBox(parent, message, kBoxOk | kBoxIconWarning, nullptr);
        RemoveHighlightName(name);
        SelectHighlightName(MessageLine(0x6137006Fu));
        return true;
    }
    list->Commit();
    KeywordListPropertiesDialog dialog(list, false, useColor, SelectedScheme().background[0], parent);
    if (dialog.DoModal() != kResultOk)
        return false;
    if (dialog.Deleted()) {
        RemoveHighlightName(name);
        db.DeleteKeywordList(utf8.c_str());
        return true;
    }
    // OK without an edit neither writes the list nor raises the caller's flag.
    if (dialog.List()->IsModified()) {
        db.SaveKeywordList(*dialog.List(), false);
        SetKeywordListsChanged();
    }
    return false;
}

void SessionAppearancePageBase::WriteSchemes()
{
    // A page that changed no scheme must not overwrite the global list with its own copy.
    if (!schemesModified_ || !global_)
        return;
    // Saving makes the saved copies what the store holds, so a later cancel
    // of the dialog has nothing of the list to put back.
    global_->GetColorSchemes().Assign(schemes_);
    global_->GetColorSchemes().Save(nullptr, true);
}
