// The sphere icons of the button colours, drawn here: the program ships no
// icon files.
#pragma once

#include <QIcon>
#include <QString>

#include <vector>

namespace Halyard {

// The sphere of colour index 0 to 10 (black, green, blue, cyan, magenta,
// orange, purple, red, white, yellow, grey); an empty icon for another.
QIcon ButtonColourIcon(int colour);
// The centre pixel's colour of that sphere, for checking what was drawn.
QRgb ButtonColourRgb(int colour);

// The colour combo's items: names ascending, each with its index.
struct ButtonColourItem {
    int colour;
    QString name;
};
std::vector<ButtonColourItem> ButtonColourItems();

}  // namespace Halyard
