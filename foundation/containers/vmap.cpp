// Key hashes of the string maps.
#include "foundation/containers/vmap.h"

int HashString(const char* text)
{
    unsigned int sum = 0;  // unsigned: wrap-around is defined
    if (text) {
        for (; *text; text++)
            sum += (unsigned int)(int)(signed char)*text;
    }
    return (int)sum;
}

int HashWideString(const wchar_t* text)
{
    unsigned int sum = 0;
    if (text) {
        for (; *text; text++)
            sum += (unsigned int)*text;
    }
    return (int)sum;
}
