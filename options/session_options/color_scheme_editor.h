// The colour-scheme editor: the foreground and background of each display
// attribute and the four flags of one scheme, on a live sample drawn the
// way the terminal draws text, blinking included. It edits its own copy;
// the caller decides what to do with the result.
//
//   ProfileColorScheme scheme = schemes.Find("Traditional");
//   if (RunColorSchemeEditor(scheme, 530, page) == 1 && scheme.GetValue() != before) ...
#pragma once

#include <cstdint>
#include <vector>

#include <QItemSelectionModel>
#include <QStyledItemDelegate>

#include "config/model/color_scheme_list.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

// 1 on OK, `scheme` then holding the edited record under its name with the
// saved copy it came with; 2 on Cancel, `scheme` untouched. Writes nothing.
int RunColorSchemeEditor(ProfileColorScheme& scheme, int32_t blinkInterval, QWidget* parent);

// Attribute i combines bold 1, underline 2, blink 4.
const int kSchemeAttributeCount = 8;
const uint32_t kMixedColor = 0x00C0C0C0u;
// The attribute's name as the lists show it ("Normal" ... "Blink Bold Underline").
QString SchemeAttributeName(int attribute);

// How a sample row is drawn.
struct SampleRowLook {
    uint32_t text;       // 0x00BBGGRR
    uint32_t fill;
    unsigned style;      // 1 underline, 8 bold: the sample painter's bits
};
SampleRowLook LookOfSampleRow(const ColorScheme& scheme, int row, bool blinkPhase);

// The logic of the editor, without the window's widgets.
class ColorSchemesDialogBase : public VDialog {
    Q_OBJECT
public:
    ColorSchemesDialogBase(const ProfileColorScheme& scheme, int32_t blinkInterval, QWidget* parent);

    const ProfileColorScheme& Scheme() const { return scheme_; }
    int32_t BlinkInterval() const { return blinkInterval_; }
    bool BlinkPhase() const { return blinkPhase_; }
    const bool& BlinkPhaseRef() const { return blinkPhase_; }
    // 8 with "advanced" set, else 2.
    int RowCount() const { return scheme_.advanced ? kSchemeAttributeCount : 2; }

protected:
    // The rows' shared colour, else grey.
    uint32_t StartingColor(const std::vector<int>& rows, bool foreground) const;
    void StoreColor(const std::vector<int>& rows, bool foreground, uint32_t color);
    void SetFlag(uint8_t& flag, bool on) { flag = on ? 1 : 0; }
    void ToggleBlinkPhase() { blinkPhase_ = !blinkPhase_; }
    ColorScheme& Record() { return scheme_.GetValue(); }

private:
    ProfileColorScheme scheme_;
    int32_t blinkInterval_;
    bool blinkPhase_ = false;
};

class ColorSchemesDialog : public ColorSchemesDialogBase {
    Q_OBJECT
public:
    ColorSchemesDialog(const ProfileColorScheme& scheme, int32_t blinkInterval, QWidget* parent);
    ~ColorSchemesDialog() override;

public slots:
    void OnBlinkTimer();

private slots:
    void OnClickedSampleItem(const QModelIndex& index);
    void OnSelchangeAttribute(int index);
    void OnBold(int state);
    void OnUnderline(int state);
    void OnBlink(int state);
    void OnAdvanced(int state);
    void OnForeground();
    void OnBackground();

private:
    void BuildForm();
    void RebuildAttributeLists();
    void UpdateSwatches();
    void ApplyListPalette();
    void ChooseFor(bool foreground);
    std::vector<int> SelectedRows() const;
    void Redraw();

    QLabel* instruction_;
    QComboBox* attribute_;
    QListWidget* samples_;
    QPushButton* foreground_;
    QPushButton* background_;
    QCheckBox* advanced_;
    QCheckBox* bold_;
    QCheckBox* underline_;
    QCheckBox* blink_;
    QDialogButtonBox* buttons_;
    QTimer* timer_;
    QStyledItemDelegate* delegate_ = nullptr;
};

// Draws the sample rows in the scheme's colours.
class SampleItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SampleItemDelegate(QListWidget* list, const ColorScheme* scheme, const bool* blinkPhase);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QListWidget* list_;
    const ColorScheme* scheme_;
    const bool* blinkPhase_;
};

// Ignores requests to select nothing, so a click below the rows keeps the
// selection.
class SampleItemSelectionModel : public QItemSelectionModel {
    Q_OBJECT
public:
    using QItemSelectionModel::QItemSelectionModel;
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
};
