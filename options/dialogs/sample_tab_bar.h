// The tab bar the tabs page of the global options shows as a sample.
#pragma once

#include <QTabBar>

class SampleTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit SampleTabBar(QWidget* parent = nullptr);

signals:
    // A release on a tab: the index that is current after it.
    void clicked(int index);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
