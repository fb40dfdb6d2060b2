// One terminal tab's widget: the view with its vertical and horizontal
// scroll bars, which follow the view's scroll position and range.
#pragma once

#include <QWidget>

class QScrollBar;
class SessionConfig;

namespace Halyard {

class ITermDoc;
class TermView;

class ITermViewTab {
public:
    virtual ~ITermViewTab() = default;
    virtual ITermDoc* GetDocument() = 0;
};

class TermViewTab : public QWidget, public ITermViewTab {
    Q_OBJECT

public:
    // Takes the view as its child.
    TermViewTab(TermView* view, QWidget* parent = nullptr);

    ITermDoc* GetDocument() override;
    TermView* GetView() { return view_; }
    // Detaches the view (the tab moves to another window).
    TermView* TakeView();
    void UpdateScrollBarVisibility();
    int HorizontalBarHeight() const;
    int VerticalBarWidth() const;
    QScrollBar* VerticalBar() { return vertical_; }
    QScrollBar* HorizontalBar() { return horizontal_; }

signals:
    void scrollbarChanged(SessionConfig* config);

public slots:
    void OnScrollPosChanged(Qt::Orientation orientation, int position);
    void OnScrollRangeChanged(Qt::Orientation orientation, int minimum, int maximum, int pageStep);

private:
    QScrollBar* Bar(Qt::Orientation orientation);
    // The session's columns are more than the view shows.
    bool Overflows();

    TermView* view_;
    QScrollBar* vertical_;
    QScrollBar* horizontal_;
    bool horizontalByOption_ = false;
};

}  // namespace Halyard
