#include "widgets/dialogs/parentable.h"

#include <QApplication>

VParentable::VParentable() : parent_(QApplication::activeWindow())
{
}
