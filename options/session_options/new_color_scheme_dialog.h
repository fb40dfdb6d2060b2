// The name of a new colour scheme: asked by the dialog, checked by its
// callers against what the store can hold and against their scheme list.
//
//   VString name;
//   if (RunNewColorSchemeDialog(name, page) == 1 && CheckColorSchemeName(name.GetString()) && !list.Contains(...))
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// 1 with the name exactly as typed, or 2 with it empty.
int RunNewColorSchemeDialog(VString& name, QWidget* parent);

// A scheme's name is a value name of the store, which holds neither a
// double quote nor a line break: a blank name, or one with a double quote
// or a control character, is refused with a message box without parent.
bool CheckColorSchemeName(const char* name);

class NewColorSchemeDialog : public VDialog {
    Q_OBJECT
public:
    explicit NewColorSchemeDialog(QWidget* parent);

    int DoModal() override;
    // Empty unless accepted.
    const VString& Name() const { return name_; }

private:
    QLabel* label_;
    QLineEdit* edit_;
    QDialogButtonBox* buttons_;
    VString name_;
};
