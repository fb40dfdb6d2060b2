// The status bar of an explorer window. A text wider than the bar shows
// with its middle left out, so that how it begins and how it ends (a retry's
// countdown, say) both stay in sight; the whole text is the bar's tool tip.
#pragma once

#include <QStatusBar>
#include <QString>

class StatusLine : public QStatusBar {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent);

    void ShowText(const QString& text);
    const QString& GetText() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    QString m_text;
};
