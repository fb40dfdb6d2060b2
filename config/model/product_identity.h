// Which program of the family is running, and the product names.
#pragma once

#include "foundation/text/vunicode_string.h"

const int kProductTerminalClient = 3;
const int kProductFileClient = 6;   // also the console tool
const int kProductGangway = 8;
const int kProductBlrd = 9;

// The organisation name in the toolkit's settings of every program.
extern const char kOrganizationName[];   // "Tarnwick"

// Sets the toolkit's application name (the program's) and the organisation
// name; programs call it before the start-up helpers run.
void SetApplicationNames(const char* programName);

// The toolkit application name as UTF-8, read once on the first call.
const char* GetApplicationName();

// From the Qt application name; -1 for a name of no product.
int GetProductId();
// The identity stored at start-up (-1 before).
int GetStoredProductId();
void SetStoredProductId(int id);
// Empty for an unknown identity.
VUnicodeString GetProductName(int id);
