/*
 * Edits a sixteen-entry colour table through two rows of swatch buttons, each with a button that
 * restores its defaults. Clicks and restores both go through SetColor, which changes the working
 * copy and redraws the swatch. The target table is written only by UpdateData, so a panel dropped
 * without that call leaves it unchanged. Custom colours from the chooser are different: they go to
 * the global configuration as soon as a colour is accepted.
 */
#include "options/session_options/ansi_color_panel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>
#include <QVBoxLayout>

#include "config/model/ansi_colors.h"
#include "config/model/global_config.h"
#include "options/dialogs/choosers.h"
#include "options/session_options/color_swatch.h"

namespace {

const int kButtonSize = 32;
const int kIconSize = 24;
// Size of each half of the table, and so also the index of the first bold colour.
const int kNormalCount = 8;

}  // namespace

// The target is read here and written again in UpdateData, so it must not be null and must outlive
// the panel.
AnsiColorPluginBase::AnsiColorPluginBase(QWidget* owner, GlobalConfig* global, CustomColors* target)
    : VPluginDialog(owner), colors_(*target), target_(target), global_(global)
{
    SetOwner(owner);
}

// Every colour is acceptable, so this cannot fail, and calling it repeatedly is harmless.
bool AnsiColorPluginBase::UpdateData()
{
    *target_ = colors_;
    return true;
}

void AnsiColorPluginBase::ChooseColorFor(int index)
{
    GlobalConfig* global = global_ ? global_ : GetGlobalConfig();
    CustomColors custom = global ? global->GetColors("Custom Colors") : CustomColors{};
    // Starts as the current colour, while `custom` is a local copy. A cancelled chooser returns
    // before either is stored, which also discards changes to the custom colours.
    uint32_t chosen = colors_.colors[index];
    if (!ChooseColor(colors_.colors[index], chosen, custom.colors, nullptr))
        return;
    if (global)
        global->SetColors("Custom Colors", custom);
    SetColor(index, chosen);
}

// Expects 0 for the normal half or 8 for the bold one; 8 restores entries 8 to 15. It goes through
// SetColor so that the swatches follow.
void AnsiColorPluginBase::RestoreDefaults(int first)
{
    for (int i = first; i < first + kNormalCount; ++i)
        SetColor(i, kDefaultAnsiColors.colors[i]);
}

AnsiColorPlugin::AnsiColorPlugin(QWidget* owner, GlobalConfig* global, CustomColors* target)
    : AnsiColorPluginBase(owner, global, target)
{
    setObjectName("AnsiColorPlugin");
    setWindowTitle(tr("ANSI Color:ANSI Color"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    struct Group {
        const char* title;
        const char* name;
        const char* buttonPrefix;
        const char* defaultText;
        const char* defaultName;
        int first;
    };
    const Group groups[] = {
        {QT_TR_NOOP("&Normal"), "pGroupNormal", "pbtnNormal_", QT_TR_NOOP("&Default"), "pbtnNormalDefault", 0},
        {QT_TR_NOOP("&Bold"), "pgroupBold", "pbtnBold_", QT_TR_NOOP("D&efault"), "pbtnBoldDefault", kNormalCount},
    };
    // Carries the tab order across both groups: eight normal buttons, their default button, then
    // the same for bold.
    QWidget* previous = nullptr;
    for (const Group& g : groups) {
        auto* group = new QGroupBox(tr(g.title), this);
        group->setObjectName(g.name);
        auto* grid = new QGridLayout(group);
        auto* row = new QHBoxLayout;
        for (int i = 0; i < kNormalCount; ++i) {
            auto* button = new QToolButton(group);
            button->setObjectName(QString("%1%2").arg(g.buttonPrefix).arg(i + 1));
            button->setFixedSize(kButtonSize, kButtonSize);
            button->setIconSize(QSize(kIconSize, kIconSize));
            button->setFocusPolicy(Qt::StrongFocus);
            // The table index travels with the button because all sixteen share one slot. The
            // third bold button is named pbtnBold_3 and carries 8 + 2 = 10.
            button->setProperty("AnsiColorIndex", g.first + i);
            buttons_[g.first + i] = button;
            row->addWidget(button);
            connect(button, &QToolButton::clicked, this, &AnsiColorPlugin::OnButtonColor);
            if (previous)
                setTabOrder(previous, button);
            previous = button;
        }
        row->addStretch();
        grid->addLayout(row, 0, 0, 1, 2);
        auto* restore = new QPushButton(tr(g.defaultText), group);
        restore->setObjectName(g.defaultName);
        // Push buttons in a QDialog are auto-default, so without this Enter could restore the
        // defaults instead of confirming the dialog.
        restore->setAutoDefault(false);
        grid->addWidget(restore, 1, 0);
        grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);
        setTabOrder(previous, restore);
        previous = restore;
        if (g.first == 0) {
            normalDefault_ = restore;
            connect(restore, &QPushButton::clicked, this, &AnsiColorPlugin::OnSetNormalDefaults);
        } else {
            boldDefault_ = restore;
            connect(restore, &QPushButton::clicked, this, &AnsiColorPlugin::OnSetBoldDefaults);
        }
        column->addWidget(group);
    }
    column->addStretch();
    // The base constructor has already copied the target, so the first icons show its colours.
    for (int i = 0; i < kNormalCount; ++i) {
        UpdateNormalButton(i);
        UpdateBoldButton(i);
    }
}

void AnsiColorPlugin::EnableControls(bool enable)
{
    for (QToolButton* button : buttons_)
        button->setEnabled(enable);
    normalDefault_->setEnabled(enable);
    boldDefault_->setEnabled(enable);
}

// Takes a table index, 0 to 15, unlike UpdateBoldButton, whose index counts within its own half:
// bold 3 is entry 11.
void AnsiColorPlugin::UpdateButton(int index)
{
    buttons_[index]->setIcon(ColorSwatchIcon(Color(index), kIconSize, false));
}

void AnsiColorPlugin::UpdateNormalButton(int index) { UpdateButton(index); }
void AnsiColorPlugin::UpdateBoldButton(int index) { UpdateButton(index + kNormalCount); }

void AnsiColorPlugin::SetColor(int index, uint32_t color)
{
    // Stored first, because UpdateButton reads the colour back from the working copy.
    StoreColor(index, color);
    UpdateButton(index);
}

void AnsiColorPlugin::OnButtonColor()
{
    // Null when the slot is called directly rather than by a signal.
    QObject* button = sender();
    if (!button)
        return;
    bool ok = false;
    int index = button->property("AnsiColorIndex").toInt(&ok);
    // A missing property converts to 0 with ok false; without that test such a sender would edit
    // entry 0. The range test keeps the index inside both arrays.
    if (ok && index >= 0 && index < kAnsiColorCount)
        ChooseColorFor(index);
}

void AnsiColorPlugin::OnSetNormalDefaults() { RestoreDefaults(0); }
void AnsiColorPlugin::OnSetBoldDefaults() { RestoreDefaults(kNormalCount); }
