// The session's Window and Text Appearance page: colour scheme, fonts with
// samples in the scheme's colours, encoding, line drawing, cursor and
// keyword highlighting.
#pragma once

#include "options/session_options/session_appearance_page_base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class SessionAppearancePage : public SessionAppearancePageBase {
    Q_OBJECT
public:
    SessionAppearancePage(SessionConfig* session, GlobalConfig* global, int32_t blinkInterval,
                          bool* keywordListsChanged);

    bool UpdateData() override;

    void FillEncodingCombo(QComboBox* combo, const VString& current) override;
    void SetEncodingSeparatorIndex(const VStringArray& names) override;
    void UpdateUnicodeLineDrawing() override;
    void ShowNarrowFontControls(bool show) override;
    bool FontsAllowUnicodeLineDrawing() override;
    void EnableHighlightControls(bool enable) override;
    QString GetHighlightName() override;
    void RemoveHighlightName(const QString& name) override;
    void FillHighlightNames(const QString& select) override;
    void SelectHighlightName(const QString& name) override;

public slots:
    void OnEditSchemes();
    void OnNewColorScheme();
    void OnSelchangeColorScheme(const QString& name);
    void OnNormalFont();
    void OnNarrowFont();
    void OnUseNarrowFont(bool checked);
    void OnCursorColor();
    void OnUseCursorColor(bool checked);
    void OnSelchangeHighlightName(const QString& name);
    void OnEditDictionary();

private:
    void BuildForm();
    void ChooseFontFor(bool narrow);
    void DrawSample(QLabel* sample, const VLogFont& font);
    void DrawSamples();
    bool IsStoredList(const QString& name) const;

    int encodingSeparator_ = 0;
    QString previousHighlight_;
    QStringList storedLists_;
    // The scheme the page opened showing: a stored name it does not list
    // exactly (none, another case, a deleted scheme) opens as Monochrome.
    VString openedScheme_;
    QComboBox* scheme_;
    QPushButton* editScheme_;
    QPushButton* newScheme_;
    QLabel* normalSample_;
    QPushButton* normalFontButton_;
    QCheckBox* useNarrow_;
    QLabel* narrowSample_;
    QPushButton* narrowFontButton_;
    QComboBox* encoding_;
    QCheckBox* unicodeLines_;
    QCheckBox* drawLines_;
    QComboBox* cursorStyle_;
    QCheckBox* blinking_;
    QCheckBox* useCursorColor_;
    QPushButton* cursorColorButton_;
    QComboBox* highlight_;
    QPushButton* highlightEdit_;
    QCheckBox* reverse_;
    QCheckBox* bold_;
    QCheckBox* color_;
};
