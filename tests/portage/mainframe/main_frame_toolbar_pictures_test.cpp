// Every toolbar button shows a picture in every style, layout and size the
// user can choose, and none is cut off; screenshots of each are saved.
#include "main_frame_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>

#include <string>

#include "tests/widgets/widgets/picture_check.h"

namespace {

using twtest::FrameBed;

struct PictureCase {
    const char* name;
    const char* style;
    int toolbarStyle;   // 1 classic, 2 icons and text under, 3 icons only
    bool small;
};

void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.name;
}

using twtest::IconShows;

class ToolbarPictures : public ::testing::TestWithParam<PictureCase> {
protected:
    void SetUp() override
    {
        twtest::App();
        m_previous = QApplication::style()->objectName();
        QStyle* style = QStyleFactory::create(GetParam().style);
        if (style == nullptr)
            GTEST_SKIP() << "no " << GetParam().style << " style here";
        QApplication::setStyle(style);
    }
    void TearDown() override
    {
        if (!m_previous.isEmpty())
            QApplication::setStyle(QStyleFactory::create(m_previous));
    }

private:
    QString m_previous;
};

TEST_P(ToolbarPictures, EveryButtonShowsAPictureAndNoneIsCutOff)
{
    const PictureCase& c = GetParam();
    FrameBed bed([&](GlobalConfig& global) {
        global.SetNumber("Portage Toolbar Style", c.toolbarStyle);
        global.SetFlag("Portage Use Small Size Toolbar Icons", c.small);
    });
    bed.frame->resize(1600, 500);
    bed.frame->show();
    QApplication::processEvents();
    QToolBar* toolbar = bed.frame->findChild<QToolBar*>("mainToolBar");
    ASSERT_NE(toolbar, nullptr);
    int buttons = 0;
    for (QAction* action : toolbar->actions()) {
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
        if (action->isSeparator() || button == nullptr)
            continue;   // the connect bar and the spacer are widgets of their own
        ++buttons;
        std::string name = action->objectName().toStdString();
        EXPECT_TRUE(button->isVisible()) << name << " went into the toolbar's overflow";
        EXPECT_TRUE(IconShows(action->icon(), toolbar->iconSize())) << name << " has no picture";
        EXPECT_GE(button->width(), button->sizeHint().width()) << name;
        EXPECT_GE(button->height(), button->sizeHint().height()) << name;
        EXPECT_TRUE(toolbar->rect().contains(button->geometry())) << name << " runs over the toolbar's edge";
    }
    EXPECT_GE(buttons, 8);
    auto* bar = toolbar->findChild<QLineEdit*>("quickConnectBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->width(), bar->fontMetrics().horizontalAdvance(bar->placeholderText())) << "the bar's hint is cut";
    // The terminal client's launcher is only there beside an installed one.
    QAction* launcher = bed.frame->findChild<QAction*>("actionLaunchHalyard");
    ASSERT_NE(launcher, nullptr);
    EXPECT_TRUE(IconShows(launcher->icon(), toolbar->iconSize()));
    twtest::SaveShot(toolbar, (std::string("main_toolbar_") + c.name).c_str());
}

INSTANTIATE_TEST_SUITE_P(Styles, ToolbarPictures,
                         ::testing::Values(PictureCase{"FusionTextUnder", "Fusion", 2, false},
                                           PictureCase{"FusionTextUnderSmall", "Fusion", 2, true},
                                           PictureCase{"FusionIconsOnly", "Fusion", 3, false},
                                           PictureCase{"FusionClassic", "Fusion", 1, false},
                                           PictureCase{"WindowsTextUnder", "Windows", 2, false},
                                           PictureCase{"WindowsTextUnderSmall", "Windows", 2, true},
                                           PictureCase{"WindowsIconsOnly", "Windows", 3, false},
                                           PictureCase{"WindowsClassic", "Windows", 1, false}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace

#include "moc_main_frame_support.cpp"
