/*
 * Edits the colour scheme, fonts, cursor and keyword highlighting of a session. The constructor
 * builds the form, fills it from the terminal settings and connects the signals at the end.
 * Choices gather in the controls and in members such as schemeName_, normalFont_ and cursorColor_,
 * which UpdateData writes to the session once its check has passed. previousHighlight_ holds the
 * last keyword choice, to return to when no new list gets created. Code that changes a combo by
 * itself mostly blocks its signals and then does the handler's work directly.
 */
#include "options/session_options/session_appearance_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/font_conversion.h"
#include "widgets/helpers/string_bridges.h"
#include "options/dialogs/choosers.h"
#include "options/session_options/page_widgets.h"

namespace {

const uint32_t kMessageNotFixed = 0x61380027u;
const uint32_t kMessageNoStyle = 0xE1380036u;
const uint32_t kTextNoList = 0x6137006Fu;
const uint32_t kTextNewList = 0x61370070u;
const uint32_t kTextSystemScheme = 0x61370068u;
const uint32_t kTextFirstCursorStyle = 0x613800E8u;
// The style texts have consecutive codes, so the five run from 0x613800E8 to 0x613800EC. The
// offset from the first is also the stored style number, so the order must not change.
const int kCursorStyleCount = 5;

QPushButton* Button(const char* text, const char* name, QWidget* parent)
{
    auto* button = NamedWidget<QPushButton>(name, parent);
    button->setText(QObject::tr(text));
    return button;
}

QLabel* Sample(const char* name, QWidget* parent)
{
    auto* label = NamedWidget<QLabel>(name, parent);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setText("Courier New 10pt");
    label->setMinimumHeight(28);
    return label;
}

}  // namespace

SessionAppearancePage::SessionAppearancePage(SessionConfig* session, GlobalConfig* global, int32_t blinkInterval,
                                             bool* keywordListsChanged)
    : SessionAppearancePageBase(session, global, blinkInterval, keywordListsChanged)
{
    setObjectName("SessionAppearancePage");
    setWindowTitle(tr("Appearance:Window and Text Appearance"));
    // Comes first, because the rest of the constructor works on the widgets it creates.
    BuildForm();
    TerminalConfig& t = session->GetTerminalConfig();

    if (global_)
        schemes_.Assign(global_->GetColorSchemes());
    else
        schemes_.Load(nullptr);
    // The name is taken from the scheme that was found, which need not be the stored one.
    // openedScheme_ keeps it, so that UpdateData can tell a choice made by the user from this
    // lookup.
    schemeName_ = schemes_.Find(t.m_colorScheme.GetValue().GetString()).GetName();
    openedScheme_ = schemeName_;
    for (int i = 0; i < schemes_.Count(); ++i)
        scheme_->addItem(ToQString(schemes_.At(i).GetName()));
    scheme_->setCurrentIndex(scheme_->findText(ToQString(schemeName_), Qt::MatchExactly | Qt::MatchCaseSensitive));
    // The combo is not connected yet, so its handler is called by hand to set the Edit button and
    // draw both samples.
    OnSelchangeColorScheme(ToQString(schemeName_));

    useNarrow_->setChecked(t.m_useNarrowFont.GetValue());
    unicodeLines_->setChecked(t.m_unicodeLineDrawing.GetValue());
    drawLines_->setChecked(t.m_drawLinesGraphically.GetValue());
    blinking_->setChecked(t.m_blinkingCursor.GetValue());
    useCursorColor_->setChecked(t.m_useCursorColor.GetValue());
    reverse_->setChecked(t.m_highlightReverse.GetValue());
    bold_->setChecked(t.m_highlightBold.GetValue());
    color_->setChecked(t.m_highlightColor.GetValue());
    FillEncodingCombo(encoding_, t.m_outputTransformer.GetValue());
    for (int i = 0; i < kCursorStyleCount; ++i)
        cursorStyle_->addItem(MessageLine(kTextFirstCursorStyle + uint32_t(i)));
    int style = t.m_cursorStyle.GetValue();
    // Only 0 to 4 are valid positions. A stored -1 or 5 shows the first style, and UpdateData then
    // stores 0 unless the user picks another.
    cursorStyle_->setCurrentIndex(style >= 0 && style < kCursorStyleCount ? style : 0);
    // These two states follow check boxes whose signals are not connected yet, so they are set
    // directly.
    ShowNarrowFontControls(useNarrow_->isChecked());
    cursorColorButton_->setEnabled(useCursorColor_->isChecked());
    previousHighlight_ = ToQString(t.m_keywordSet.GetValue());
    FillHighlightNames(previousHighlight_);
    // Read back from the combo, because a stored list that no longer exists has fallen back to the
    // first entry.
    previousHighlight_ = GetHighlightName();

    // Connected last, so that filling the controls runs no handler.
    connect(scheme_, &QComboBox::currentTextChanged, this, &SessionAppearancePage::OnSelchangeColorScheme);
    connect(editScheme_, &QPushButton::clicked, this, &SessionAppearancePage::OnEditSchemes);
    connect(newScheme_, &QPushButton::clicked, this, &SessionAppearancePage::OnNewColorScheme);
    connect(normalFontButton_, &QPushButton::clicked, this, &SessionAppearancePage::OnNormalFont);
    connect(narrowFontButton_, &QPushButton::clicked, this, &SessionAppearancePage::OnNarrowFont);
    connect(useNarrow_, &QCheckBox::toggled, this, &SessionAppearancePage::OnUseNarrowFont);
    connect(cursorColorButton_, &QPushButton::clicked, this, &SessionAppearancePage::OnCursorColor);
    connect(useCursorColor_, &QCheckBox::toggled, this, &SessionAppearancePage::OnUseCursorColor);
    connect(highlight_, &QComboBox::currentTextChanged, this, &SessionAppearancePage::OnSelchangeHighlightName);
    connect(highlightEdit_, &QPushButton::clicked, this, &SessionAppearancePage::OnEditDictionary);
}

void SessionAppearancePage::BuildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* schemeGroup = NamedWidget<QGroupBox>("pgroupColorScheme", this);
    schemeGroup->setTitle(tr("Current color &scheme"));
    auto* schemeRow = new QHBoxLayout(schemeGroup);
    scheme_ = NamedWidget<QComboBox>("pcomboColorScheme", schemeGroup);
    editScheme_ = Button("&Edit...", "pbtnEdit", schemeGroup);
    newScheme_ = Button("Ne&w...", "pbtnNew", schemeGroup);
    schemeRow->addWidget(scheme_, 1);
    schemeRow->addWidget(editScheme_);
    schemeRow->addWidget(newScheme_);
    column->addWidget(schemeGroup);

    auto* fonts = NamedWidget<QGroupBox>("pgroupFonts", this);
    fonts->setTitle(tr("Fonts"));
    auto* grid = new QGridLayout(fonts);
    auto* normalLabel = TextWidget<QLabel>("Normal font:", "plabelNormalFont", fonts);
    normalSample_ = Sample("plabelNormalFontSample", fonts);
    normalFontButton_ = Button("&Font...", "pbtnNormalFont", fonts);
    useNarrow_ = TextWidget<QCheckBox>("N&arrow font:", "pchkNarrowFont", fonts);
    narrowSample_ = Sample("plabelNarrowFontSample", fonts);
    narrowFontButton_ = Button("F&ont...", "pbtnNarrowFont", fonts);
    encoding_ = NamedWidget<QComboBox>("pcomboEncoding", fonts);
    encoding_->setMaximumWidth(200);
    auto* encodingLabel = BuddyLabel("C&haracter encoding:", "plabelEncoding", encoding_, fonts);
    unicodeLines_ = TextWidget<QCheckBox>("Use Unico&de graphics characters", "pchkUnicodeLineDraw", fonts);
    drawLines_ = TextWidget<QCheckBox>("Draw lines &graphically", "pchkDrawLines", fonts);
    grid->addWidget(normalLabel, 0, 0);
    grid->addWidget(normalSample_, 0, 1);
    grid->addWidget(normalFontButton_, 0, 2);
    grid->addWidget(useNarrow_, 1, 0);
    grid->addWidget(narrowSample_, 1, 1);
    grid->addWidget(narrowFontButton_, 1, 2);
    grid->addWidget(encodingLabel, 2, 0);
    grid->addWidget(encoding_, 2, 1, Qt::AlignLeft);
    grid->addWidget(unicodeLines_, 3, 0, 1, 3);
    grid->addWidget(drawLines_, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    column->addWidget(fonts);

    auto* cursor = NamedWidget<QGroupBox>("pgroupCursor", this);
    cursor->setTitle(tr("Cursor"));
    auto* cursorGrid = new QGridLayout(cursor);
    cursorStyle_ = NamedWidget<QComboBox>("pcomboCursorStyle", cursor);
    auto* styleLabel = BuddyLabel("Cursor st&yle:", "plabelCursorStyle", cursorStyle_, cursor);
    blinking_ = TextWidget<QCheckBox>("Blin&king", "pchkBlinkingCursor", cursor);
    useCursorColor_ = TextWidget<QCheckBox>("&Use color:", "pchkUseCursorColor", cursor);
    cursorColorButton_ = Button("Colo&r...", "pbtnCursorColor", cursor);
    cursorGrid->addWidget(styleLabel, 0, 0);
    cursorGrid->addWidget(cursorStyle_, 0, 1);
    cursorGrid->addWidget(blinking_, 0, 2);
    cursorGrid->addWidget(useCursorColor_, 1, 0);
    cursorGrid->addWidget(cursorColorButton_, 1, 1, Qt::AlignLeft);
    cursorGrid->setColumnStretch(3, 1);
    column->addWidget(cursor);

    auto* keywords = NamedWidget<QGroupBox>("pgroupHighlight", this);
    keywords->setTitle(tr("Highlight keywords"));
    auto* keywordGrid = new QGridLayout(keywords);
    highlight_ = NamedWidget<QComboBox>("pcomboHighlightName", keywords);
    auto* nameLabel = BuddyLabel("Na&me:", "plabelName", highlight_, keywords);
    highlightEdit_ = Button("Edi&t...", "pbtnHighlightEdit", keywords);
    auto* styleText = TextWidget<QLabel>("Style:", "plabelStyle", keywords);
    reverse_ = TextWidget<QCheckBox>("Reverse &video", "pchkRV", keywords);
    bold_ = TextWidget<QCheckBox>("&Bold", "pchkBold", keywords);
    color_ = TextWidget<QCheckBox>("Co&lor", "pchkColor", keywords);
    keywordGrid->addWidget(nameLabel, 0, 0);
    keywordGrid->addWidget(highlight_, 0, 1, 1, 3);
    keywordGrid->addWidget(highlightEdit_, 0, 4);
    keywordGrid->addWidget(styleText, 1, 0);
    keywordGrid->addWidget(reverse_, 1, 1);
    keywordGrid->addWidget(bold_, 1, 2);
    keywordGrid->addWidget(color_, 1, 3);
    keywordGrid->setColumnStretch(3, 1);
    column->addWidget(keywords);
    column->addStretch(1);

    // Tab follows this list, whatever the layout. The loop links neighbours, so the 18 entries
    // make 17 pairs; a new control has to be entered at its place.
    QWidget* order[] = {scheme_,    editScheme_,    newScheme_,     normalFontButton_,        useNarrow_,
                        narrowFontButton_, encoding_,     unicodeLines_,  drawLines_,         cursorStyle_,
                        blinking_,  useCursorColor_, cursorColorButton_, highlight_, highlightEdit_,
                        reverse_,   bold_,          color_};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
        setTabOrder(order[i - 1], order[i]);
}

void SessionAppearancePage::FillEncodingCombo(QComboBox* combo, const VString& current)
{
    SessionAppearancePageBase::FillEncodingCombo(combo, current);
    // Added after the base has filled the combo, since the index counts finished entries. With
    // three names counted in SetEncodingSeparatorIndex the line lands at index 3, behind entries 0
    // to 2.
    combo->insertSeparator(encodingSeparator_);
}

void SessionAppearancePage::SetEncodingSeparatorIndex(const VStringArray& names)
{
    encodingSeparator_ = int(names.GetCount());
}

bool SessionAppearancePage::FontsAllowUnicodeLineDrawing()
{
    // The narrow font counts only while it is in use: a Unicode narrow font behind an unchecked
    // box allows nothing.
    return TerminalConfig::IsUnicodeFont(normalFont_) ||
           (useNarrow_->isChecked() && TerminalConfig::IsUnicodeFont(narrowFont_));
}

void SessionAppearancePage::UpdateUnicodeLineDrawing()
{
    // Overwrites the box in both directions: it ends up checked only if the fonts allow it and the
    // default asks for it. Callers therefore decide first whether a choice of the user has to be
    // kept.
    unicodeLines_->setChecked(FontsAllowUnicodeLineDrawing() && DefaultSessionUnicodeLineDrawing());
}

void SessionAppearancePage::ShowNarrowFontControls(bool show)
{
    // The sample disappears, while the button stays in view and is only greyed.
    narrowSample_->setVisible(show);
    narrowFontButton_->setEnabled(show);
}

void SessionAppearancePage::EnableHighlightControls(bool enable)
{
    highlightEdit_->setEnabled(enable);
    reverse_->setEnabled(enable);
    bold_->setEnabled(enable);
    color_->setEnabled(enable);
}

QString SessionAppearancePage::GetHighlightName() { return highlight_->currentText(); }

bool SessionAppearancePage::IsStoredList(const QString& name) const
{
    // The entry for no list is ruled out by its text first, so a stored list that happens to have
    // the same name is not treated as one that can be edited.
    return name != MessageLine(kTextNoList) && storedLists_.contains(name);
}

void SessionAppearancePage::FillHighlightNames(const QString& select)
{
    // Clearing and refilling the combo changes its current text several times. Unblocked, each
    // change would run OnSelchangeHighlightName on a half-filled list.
    QSignalBlocker block(highlight_);
    highlight_->clear();
    storedLists_.clear();
    VProfileStore store(nullptr);
    // Without a root key no names are read, and the combo holds just its two fixed entries.
    if (store.GetRootKey()) {
        VStringArray names;
        SessionDatabase(*store.GetRootKey()).ListKeywordLists(names);
        for (unsigned i = 0; i < names.GetCount(); ++i)
            storedLists_ << ToQString(names[i]);
    }
    // The order matters to the other methods: no list at index 0, the stored lists after it, and
    // the entry for a new list at the end.
    highlight_->addItem(MessageLine(kTextNoList));
    highlight_->addItems(storedLists_);
    highlight_->addItem(MessageLine(kTextNewList));
    int found = highlight_->findText(select, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The last entry is a command and must not become the selection. With two stored lists there
    // are four entries, so a match at index 3 falls back to 0, as does a name that is not found.
    highlight_->setCurrentIndex(found < 0 || found == highlight_->count() - 1 ? 0 : found);
    EnableHighlightControls(IsStoredList(highlight_->currentText()));
}

void SessionAppearancePage::SelectHighlightName(const QString& name)
{
    int found = highlight_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An unknown name leaves the selection as it is.
    if (found >= 0)
        highlight_->setCurrentIndex(found);
}

void SessionAppearancePage::RemoveHighlightName(const QString& name)
{
    int found = highlight_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found < 0)
        return;
    // "New..." never becomes the selection.
    if (found == highlight_->count() - 2)
        highlight_->setCurrentIndex(found - 1);
    highlight_->removeItem(found);
    storedLists_.removeAll(name);
    // Set directly, because the combo's signals may be blocked while a list is being removed.
    EnableHighlightControls(IsStoredList(highlight_->currentText()));
}

void SessionAppearancePage::OnSelchangeColorScheme(const QString& name)
{
    // The combo reports an empty text when nothing is selected. schemeName_ then keeps the last
    // real scheme, which OnEditSchemes relies on to find its entry again.
    if (name.isEmpty())
        return;
    VStringFromQString(schemeName_, name);
    // The system scheme can be chosen but not edited.
    editScheme_->setEnabled(name != MessageLine(kTextSystemScheme));
    DrawSamples();
}

void SessionAppearancePage::DrawSample(QLabel* sample, const VLogFont& font)
{
    ColorScheme scheme = SelectedScheme();
    QPalette palette = sample->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, QColor::fromRgb(ColorRefToQRgb(scheme.foreground[0])));
    palette.setColor(QPalette::All, QPalette::Window, QColor::fromRgb(ColorRefToQRgb(scheme.background[0])));
    sample->setPalette(palette);
    // Without this the label would not paint the palette's window colour, and the scheme's
    // background would not show.
    sample->setAutoFillBackground(true);
    QFont shown = LogFontToQFont(font);
    // Smoothing is turned off only if a global configuration exists and says so; without one the
    // font keeps Qt's default.
    if (global_ && !global_->GetFlag("Enable Font Smoothing"))
        shown.setStyleStrategy(QFont::NoAntialias);
    sample->setFont(shown);
    sample->setText(tr("%1 %2pt").arg(shown.family()).arg(shown.pointSize()));
}

void SessionAppearancePage::DrawSamples()
{
    TerminalConfig& t = session_->GetTerminalConfig();
    DrawSample(normalSample_, t.m_normalFont.GetValue());
    DrawSample(narrowSample_, t.m_narrowFont.GetValue());
}

void SessionAppearancePage::ChooseFontFor(bool narrow)
{
    // Both states are taken before the font changes, because afterwards there is no telling
    // whether an unchecked box was the user's choice or forced by the old fonts.
    bool allowedBefore = FontsAllowUnicodeLineDrawing();
    bool boxChecked = unicodeLines_->isChecked();
    int dpi = logicalDpiY();
    QFont font = LogFontToQFont(narrow ? narrowFont_ : normalFont_);
    // Repeats until the user picks a fixed-pitch font or cancels. A cancel returns before any
    // member is changed, even after a refused font.
    for (;;) {
        if (!ChooseFont(font, this))
            return;
        // QFontInfo describes the font Qt really found for the request, so a substitute with
        // proportional letters is refused too.
        if (QFontInfo(font).fixedPitch())
            break;
        VReportMessageParams message(kMessageNotFixed);
        message.AddArgument(font.family().toUtf8().constData());
        VReportMessageBox(this, message, kBoxOk | kBoxIconWarning, nullptr);
    }
    VLogFont chosen("");
    QFontToLogFont(chosen, font);
    if (!TakeFont(narrow, chosen, dpi))
        return;
    // A box that could have been checked but was not is a choice of the user and stays off. In the
    // other cases, checked before or not allowed before, the new font decides afresh.
    if (!(allowedBefore && !boxChecked))
        UpdateUnicodeLineDrawing();
    DrawSamples();
    // The encoding list is filled again only for the normal font. The current text is handed over
    // so that the selection can be kept.
    if (!narrow) {
        VString selected;
        VStringFromQString(selected, encoding_->currentText());
        FillEncodingCombo(encoding_, selected);
    }
}

void SessionAppearancePage::OnNormalFont() { ChooseFontFor(false); }
void SessionAppearancePage::OnNarrowFont() { ChooseFontFor(true); }

void SessionAppearancePage::OnUseNarrowFont(bool checked)
{
    ShowNarrowFontControls(checked);
    // The box has already changed when this runs, so its old state is the opposite of checked.
    // When it has just been turned on, the narrow font did not count before, and only the normal
    // font decides.
    bool allowedBefore = TerminalConfig::IsUnicodeFont(normalFont_) ||
                         (!checked && TerminalConfig::IsUnicodeFont(narrowFont_));
    if (!(allowedBefore && !unicodeLines_->isChecked()))
        UpdateUnicodeLineDrawing();
}

void SessionAppearancePage::OnCursorColor() { ChooseCursorColor(this); }
// Unchecking only greys the button. cursorColor_ is kept, and UpdateData stores it either way, so
// checking the box again brings the colour back.
void SessionAppearancePage::OnUseCursorColor(bool checked) { cursorColorButton_->setEnabled(checked); }

void SessionAppearancePage::OnEditSchemes()
{
    EditScheme(this);
    // If the scheme is gone the index becomes -1, and the handler ignores the empty text that
    // follows.
    scheme_->setCurrentIndex(scheme_->findText(ToQString(schemeName_), Qt::MatchExactly | Qt::MatchCaseSensitive));
    // Needed even if the selection stays the same: the combo then sends no signal, though the
    // colours of the scheme may have been edited.
    DrawSamples();
}

void SessionAppearancePage::OnNewColorScheme()
{
    if (!NewScheme(this))
        return;
    // Adding and selecting the entry would run the handler by signal. It is blocked and called
    // once below, when the combo is complete.
    QSignalBlocker block(scheme_);
    scheme_->addItem(ToQString(schemeName_));
    scheme_->setCurrentIndex(scheme_->count() - 1);
    OnSelchangeColorScheme(ToQString(schemeName_));
}

void SessionAppearancePage::OnSelchangeHighlightName(const QString& name)
{
    // Both text and position are compared, so that a stored list with the same name as the last
    // entry is still selected as a list.
    if (name == MessageLine(kTextNewList) && highlight_->currentIndex() == highlight_->count() - 1) {
        QString created = CreateKeywordList(color_->isChecked(), this);
        if (created.isEmpty()) {
            // Nothing was created, so the combo returns to the earlier choice. Signals are blocked
            // because the handler has nothing to do: the buttons and previousHighlight_ still
            // match that choice.
            QSignalBlocker block(highlight_);
            SelectHighlightName(previousHighlight_);
            return;
        }
        // Filled again from the store rather than extended, so the new list appears in the order
        // the store gives. This also sets the highlight controls.
        FillHighlightNames(created);
        previousHighlight_ = GetHighlightName();
        return;
    }
    EnableHighlightControls(IsStoredList(name));
    previousHighlight_ = name;
}

void SessionAppearancePage::OnEditDictionary()
{
    QString name = GetHighlightName();
    if (!IsStoredList(name))
        return;
    // Changes made to the combo while the list is edited must not run the selection handler, which
    // could open the creation of a new list. The controls and previousHighlight_ are therefore
    // brought up to date below.
    QSignalBlocker block(highlight_);
    EditKeywordList(name, color_->isChecked(), this);
    EnableHighlightControls(IsStoredList(GetHighlightName()));
    previousHighlight_ = GetHighlightName();
}

bool SessionAppearancePage::UpdateData()
{
    // A chosen list needs at least one style, since its keywords would otherwise look like other
    // text. The test comes before the first write, so a refusal stores nothing.
    if (highlight_->currentText() != MessageLine(kTextNoList) && !reverse_->isChecked() && !bold_->isChecked() &&
        !color_->isChecked()) {
        VReportMessageParams message(kMessageNoStyle);
        VReportMessageBox(this, message, kBoxOk | kBoxIconWarning, nullptr);
        return false;
    }
    TerminalConfig& t = session_->GetTerminalConfig();
    t.m_normalFont.SetFont(normalFont_);
    t.m_narrowFont.SetFont(narrowFont_);
    t.m_useNarrowFont.SetValue(useNarrow_->isChecked());
    // The index can be stored as it is, because the constructor added the styles in the order of
    // their numbers.
    t.m_cursorStyle.SetValue(cursorStyle_->currentIndex());
    t.m_blinkingCursor.SetValue(blinking_->isChecked());
    // With ANSI colour the scheme gives the default colours only where it
    // overrides them: a scheme the user picks here is to be seen. Only a
    // change of the combo counts, not a stored name the page resolved.
    if (!(schemeName_ == openedScheme_) && t.m_ansiColor.GetValue())
        t.m_schemeOverridesAnsi.SetValue(true);
    t.m_colorScheme.SetValue(schemeName_);
    VString text;
    VStringFromQString(text, encoding_->currentText());
    t.m_outputTransformer.SetValue(text);
    t.m_unicodeLineDrawing.SetValue(unicodeLines_->isChecked());
    t.m_drawLinesGraphically.SetValue(drawLines_->isChecked());
    t.m_useCursorColor.SetValue(useCursorColor_->isChecked());
    // Stored whether or not the colour is in use; m_useCursorColor alone tells if it applies.
    t.m_cursorColor.SetValue(cursorColor_);
    t.m_highlightReverse.SetValue(reverse_->isChecked());
    t.m_highlightBold.SetValue(bold_->isChecked());
    t.m_highlightColor.SetValue(color_->isChecked());
    // With no list chosen, the text of that entry is stored, not an empty string. The constructor
    // finds it again by the same text.
    VStringFromQString(text, highlight_->currentText());
    t.m_keywordSet.SetValue(text);
    // Compared after the write above, so the notice is given only if the chosen list differs from
    // the saved one.
    if (!(t.m_keywordSet.GetValue() == t.m_keywordSet.GetSaved()))
        SetKeywordListsChanged();
    // Comes last, so a page refused for its missing style does not write the schemes either.
    WriteSchemes();
    return true;
}
