/*
 * Shares out widths among items, sorts characters into classes for word selection and the log, and
 * asks the toolkit about modifier keys and screens. The functions keep no state of their own.
 */
#include "halyard/app/app_helpers.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cwctype>

namespace Halyard {

int FitWidthsToTotal(std::vector<int> widths, int total, int minimum)
{
    const int n = int(widths.size());
    if (n == 0)
        return minimum;
    std::sort(widths.begin(), widths.end());
    std::vector<long long> sums(size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        sums[size_t(i) + 1] = sums[size_t(i)] + widths[size_t(i)];
    // Tries to keep the k + 1 narrowest and split the rest. Widths 10, 50, 60 in 100: keeping two
    // leaves 40, less than 50, so it fails; keeping one gives 90 / 2 = 45. If no split works, all
    // get an equal share.
    for (int k = n - 2; k >= 0; --k) {
        long long candidate = (total - sums[size_t(k) + 1]) / (n - k - 1);
        if (candidate >= minimum && candidate >= widths[size_t(k)])
            return int(candidate);
    }
    return std::max(total / n, minimum);
}

int CharacterWordClass(wchar_t c)
{
    // "_" is tested first because iswpunct would also accept it.
    if (c == L'_' || std::iswalnum(wint_t(c)))
        return 0;
    if (std::iswgraph(wint_t(c)) && !std::iswpunct(wint_t(c)))
        return 0;
    if (std::iswspace(wint_t(c)))
        return 1;
    if (std::iswpunct(wint_t(c)))
        return 2;
    return -1;
}

int LogWordClass(wchar_t c)
{
    return c == L'_' ? 2 : CharacterWordClass(c);
}

bool IsModifierKeyDown(int keyCode)
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    switch (keyCode) {
    case 16:
        return modifiers & Qt::ShiftModifier;
    case 17:
        return modifiers & Qt::ControlModifier;
    case 18:
        return modifiers & Qt::AltModifier;
    default:
        return false;
    }
}

bool HasScreenWithNegativeOrigin()
{
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        if (geometry.left() < 0 || geometry.top() < 0)
            return true;
    }
    return false;
}

}  // namespace Halyard
