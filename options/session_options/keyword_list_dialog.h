// The keyword list dialog and its keyword editor: the list's name, its
// keywords with their colours and order, and its match-case flag.
//
//   KeywordListPropertiesDialog dialog(list, isNew, useColor, background, page);
//   if (dialog.DoModal() == 1 && !dialog.Deleted()) ... save dialog.List()
#pragma once

#include <QListWidget>

#include <cstdint>

#include "widgets/dialogs/vdialog.h"
#include "options/session_options/keyword_list_dialog_base.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class KeywordListPropertiesDialog : public VDialog, public KeywordListPropertiesDialogBase {
    Q_OBJECT
public:
    // Takes over the reference of `list`; `background` (0x00BBGGRR) is the
    // list box's base colour when colours are used.
    KeywordListPropertiesDialog(HighlightConfig* list, bool isNew, bool useColor, uint32_t background,
                                QWidget* parent);

    bool IsKeywordInList(const QString& keyword, bool regex) override;
    void CollectKeywords(std::vector<KeywordEntry>& entries) override;

    // A generic acceptance (Enter) adds the typed keyword.
    void accept() override;
    void OnOK() override;

public slots:
    void OnAdd();
    void OnRemove();
    void OnSetColor();
    void OnEditKeyword();
    void OnDoubleClicked(const QModelIndex& index);
    void OnMoveUp();
    void OnMoveDown();
    void OnDelete();
    void OnSelChange();
    void OnEnChange(const QString& text);

private:
    void BuildForm();
    QListWidgetItem* NewRow(const KeywordEntry& entry);
    static KeywordEntry EntryOf(const QListWidgetItem* row);
    void Recolor(QListWidgetItem* row);
    void RecolorAll();
    void RefreshButtons();
    void ApplyButtons(const KeywordButtonStates& states);
    std::vector<int> SelectedRows() const;
    int SingleSelectedRow() const;
    void Move(int step);

    uint32_t background_;
    QLabel* nameLabel_;
    QLineEdit* name_;
    QLineEdit* word_;
    QPushButton* add_;
    QCheckBox* regex_;
    QListWidget* list_;
    QToolButton* up_;
    QToolButton* down_;
    QPushButton* setColor_;
    QPushButton* edit_;
    QPushButton* remove_;
    QCheckBox* matchCase_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* deleteList_;
};

// Changes the text of one keyword; the list dialog checks it.
class EditKeywordDialog : public VDialog {
    Q_OBJECT
public:
    EditKeywordDialog(const QString& keyword, bool regex, KeywordListPropertiesDialogBase& owner, QWidget* parent);

    const QString& Keyword() const { return keyword_; }
    bool Regex() const { return regex_; }

public slots:
    void OnSave();

private:
    KeywordListPropertiesDialogBase& owner_;
    QString original_;
    QString keyword_;
    bool regex_;
    QLineEdit* edit_;
    QCheckBox* regexBox_;
    QPushButton* save_;
    QPushButton* cancel_;
};
