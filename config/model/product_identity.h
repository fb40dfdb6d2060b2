// Which program of the family is running, and the product names.
#pragma once

#include "foundation/text/vunicode_string.h"

const int kProductTerminalClient = 3;
const int kProductFileClient = 6;   // also the console tool
const int kProductGangway = 8;
const int kProductBlrd = 9;

// From the Qt application name; -1 for a name of no product.
int GetProductId();
// The identity stored at start-up (-1 before).
int GetStoredProductId();
void SetStoredProductId(int id);
// Empty for an unknown identity.
VUnicodeString GetProductName(int id);
