// The logic of the session's Window and Text Appearance page: the colour
// scheme and the page's copy of the global scheme list, the two fonts and
// the Unicode line-drawing rule that follows them, the encoding list, the
// cursor and the keyword lists, which are saved to the store as soon as
// their dialog is accepted.
#pragma once

#include <QString>

#include <cstdint>

#include "config/model/color_scheme_list.h"
#include "foundation/base/unknown.h"
#include "foundation/text/font_records.h"
#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class HighlightConfig;
class QComboBox;
class QFont;
class SessionConfig;

// The encoding entries: "Default", the built-in codecs that load, "None",
// then the toolkit's other codec names and the current value when still
// missing. `separator` is the position after "None".
VStringArray BuildEncodingNames(const VString& current, int& separator);

// Equal as the font chooser tells fonts apart: point size at `dpi`,
// italic, weight, character set and face.
bool SameChosenFont(const VLogFont& a, const VLogFont& b, int dpi);

// "Use Unicode Line Drawing" of the stored "Default" session.
bool DefaultSessionUnicodeLineDrawing();

class SessionAppearancePageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    // `keywordListsChanged` may be null.
    SessionAppearancePageBase(SessionConfig* session, GlobalConfig* global, int32_t blinkInterval,
                              bool* keywordListsChanged);
    ~SessionAppearancePageBase() override;

    virtual void FillEncodingCombo(QComboBox* combo, const VString& current);
    virtual void SetEncodingSeparatorIndex(const VStringArray& names) = 0;
    virtual void UpdateUnicodeLineDrawing() = 0;
    virtual void ShowNarrowFontControls(bool show) = 0;
    virtual bool FontsAllowUnicodeLineDrawing() = 0;
    virtual void EnableHighlightControls(bool enable) = 0;
    virtual QString GetHighlightName() = 0;
    virtual void RemoveHighlightName(const QString& name) = 0;
    virtual void FillHighlightNames(const QString& select) = 0;
    virtual void SelectHighlightName(const QString& name) = 0;

    const VLogFont& NormalFont() const { return normalFont_; }
    const VLogFont& NarrowFont() const { return narrowFont_; }
    const VString& SchemeName() const { return schemeName_; }
    uint32_t CursorColor() const { return cursorColor_; }
    const ProfileColorSchemeList& Schemes() const { return schemes_; }
    bool SchemesModified() const { return schemesModified_; }

protected:
    // Steps after the chooser: false when the font is the same one.
    bool TakeFont(bool narrow, const VLogFont& chosen, int dpi);
    // The selected scheme's record.
    ColorScheme SelectedScheme() const;
    int SchemeIndex(const char* name) const;
    // Creates a scheme from the selected one; false when none was made.
    bool NewScheme(QWidget* parent);
    // Edits the selected scheme; false when nothing changed.
    bool EditScheme(QWidget* parent);
    void ChooseCursorColor(QWidget* parent);
    // "New..." chosen: the new list's name, or empty when cancelled.
    QString CreateKeywordList(bool useColor, QWidget* parent);
    // Edits the named list; true when it was deleted.
    bool EditKeywordList(const QString& name, bool useColor, QWidget* parent);
    void SetKeywordListsChanged();
    // Writes the global scheme list when it was changed here.
    void WriteSchemes();

    VUnknownPointer<SessionConfig> session_;
    GlobalConfig* global_;
    int32_t blinkInterval_;
    bool* keywordListsChanged_;
    VLogFont normalFont_;
    VLogFont narrowFont_;
    VString schemeName_;
    uint32_t cursorColor_;
    ProfileColorSchemeList schemes_;
    bool schemesModified_ = false;
    VStringArray encodingNames_;
};
