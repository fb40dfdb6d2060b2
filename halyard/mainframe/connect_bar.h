// The connect bar's field: Return opens what the text names in a tab (or as
// "Open Sessions In Tab" says), Ctrl+Return in a new window.
#pragma once

#include <QObject>

class QLineEdit;

namespace Halyard {

class MainFrameWindow;

// Opens what `text` names: nothing for an empty text or a text that names
// only the "Default" session without a host. False when nothing opened.
bool ConnectFromText(MainFrameWindow* window, const QString& text, bool newWindow);

class ConnectBar : public QObject {
    Q_OBJECT
public:
    explicit ConnectBar(MainFrameWindow* window);

    QLineEdit* Edit() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnProcessText();

    MainFrameWindow* m_window;
    bool m_control = false;
};

}  // namespace Halyard
