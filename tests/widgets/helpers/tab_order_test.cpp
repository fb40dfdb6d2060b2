#include "widgets/tab_order.h"

#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

using twtest::App;

// The widgets of `all` in the order Tab visits them, starting at `start`.
std::vector<QWidget*> TabWalk(QWidget* start, const std::vector<QWidget*>& all)
{
    std::vector<QWidget*> order;
    QWidget* w = start;
    for (size_t i = 0; i < all.size() + 2; ++i) {
        for (QWidget* candidate : all)
            if (candidate == w) order.push_back(w);
        w = w->nextInFocusChain();
        if (w == start) break;
    }
    return order;
}

TEST(ChainTabOrder, ChainsFocusableWidgetsBehindFirst)
{
    App();
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* a = new QLineEdit;
    auto* b = new QLineEdit;
    auto* label = new QWidget;  // takes no focus
    auto* c = new QPushButton("c");
    auto* d = new QPushButton("d");
    auto* e = new QPushButton("e");
    for (QWidget* w : {static_cast<QWidget*>(e), static_cast<QWidget*>(d), label,
                       static_cast<QWidget*>(c), static_cast<QWidget*>(b), static_cast<QWidget*>(a)})
        layout->addWidget(w);
    label->setFocusPolicy(Qt::NoFocus);
    // Chain: e d label c b a.
    QWidget::setTabOrder(e, d);
    QWidget::setTabOrder(d, label);
    QWidget::setTabOrder(label, c);
    QWidget::setTabOrder(c, b);
    QWidget::setTabOrder(b, a);

    // a first, then from d along the chain (d, label, c, ...) until c is placed.
    ChainTabOrder(a, a, d, c, nullptr);
    std::vector<QWidget*> all{a, b, c, d, e};
    std::vector<QWidget*> walk = TabWalk(a, all);
    ASSERT_GE(walk.size(), 3u);
    EXPECT_EQ(walk[0], a);
    EXPECT_EQ(walk[1], d);
    EXPECT_EQ(walk[2], c);
}

TEST(ChainTabOrder, SecondGoesBehindFirstAndEndStopsTheWalk)
{
    App();
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    std::vector<QWidget*> w;
    for (int i = 0; i < 5; ++i) {
        w.push_back(new QLineEdit);
        layout->addWidget(w.back());
    }
    // Chain: 0 1 2 3 4. Put 4 behind 0, then walk from 1 until 3 (not placed).
    ChainTabOrder(w[0], w[4], w[1], nullptr, w[3]);
    std::vector<QWidget*> walk = TabWalk(w[0], w);
    ASSERT_EQ(walk.size(), 5u);
    EXPECT_EQ(walk[0], w[0]);
    // 1 and 2 are placed behind 0 in turn, so 4 follows them.
    EXPECT_EQ(walk[1], w[1]);
    EXPECT_EQ(walk[2], w[2]);
    EXPECT_EQ(walk[3], w[4]);
    EXPECT_EQ(walk[4], w[3]);
}

TEST(ChainTabOrder, FocusProxyIsSkippedAndCircularChainEnds)
{
    App();
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* a = new QLineEdit;
    auto* proxied = new QLineEdit;
    auto* b = new QLineEdit;
    layout->addWidget(a);
    layout->addWidget(proxied);
    layout->addWidget(b);
    proxied->setFocusProxy(b);
    // No end and no stop: the walk must still finish.
    ChainTabOrder(a, a, a, nullptr, nullptr);
    std::vector<QWidget*> walk = TabWalk(a, {a, b});
    ASSERT_EQ(walk.size(), 2u);
    EXPECT_EQ(walk[1], b);
}

}  // namespace
