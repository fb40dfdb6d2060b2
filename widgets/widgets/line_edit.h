// A line edit with a clear button inside its right end, and the host field
// of the file client's quick-connect toolbar.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>

// Painted as the style's tab-close indicator.
class ClearButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ClearButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

class VLineEdit : public QLineEdit {
    Q_OBJECT
public:
    // `placeholder` is UTF-8; null for none.
    VLineEdit(QWidget* parent, const char* placeholder);
    ClearButton* GetClearButton() const { return clear_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ClearButton* clear_;
};

class QuickConnectBarEdit : public QLineEdit {
    Q_OBJECT
public:
    // The shortcut text is shown in the placeholder: "Enter host <%1>".
    explicit QuickConnectBarEdit(const QString& shortcutText);
    void ApplyToolbarStyle();
};

void SetFixedSizePolicy(QWidget* widget);
