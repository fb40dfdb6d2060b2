// Message formatter: format strings with numbered, typed inserts.
//
//   %N            insert N as a string           %N!spec!   typed insert
//   %n  line feed    %t  tab    %%  %   "% " space   "%." .   "%!" !
//   %0  stop here: the rest of the format is dropped
//
// spec = flags ("-" left, "+" plus, " " and "#" accepted), an optional "0"
// pad, width, ".precision", size ("h", "l", "ll", "I64") and one of
// s c d i u x X o p. A specification that is not closed or names another
// conversion is copied as text, less its "%" (%1!q! gives 1!q!).
//
// Arguments come from a variable argument list or from an array of slots;
// insert N names slot N. This is an x86_64 build: every slot is 64 bits
// wide and an "I64" value takes one slot like any other, so the insert after
// "%1!I64u!" is "%2". Both passes of a call read the arguments through one
// cache, so a va_list is read once even though inserts may come in any
// order and repeat.
//
// Every function returns the number of characters produced (terminator not
// counted) and hands back a NUL-terminated array allocated with new[],
// which the caller frees with delete[]. An empty result returns 0 and
// leaves *output untouched, as does an exception.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include <exception>

// A "%" followed by no insert number (or one below 1), an insert beyond
// the slots of an argument array, or a result too long to hold.
class InvalidParameter : public std::exception {
};

// The longest result in characters, terminator not counted; a longer one
// raises InvalidParameter. Widths and precisions above 4096 count as 4096.
const unsigned int kMaxFormatResultLength = 0x7FFFFFFE;

// Formatting flags.
// Low byte not 0: one line; CR LF, CR and LF of the format each give a space.
const unsigned int FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;
// The format is copied unchanged, escapes and inserts included.
const unsigned int FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
// The text is a system error text; meaningful to the loaders only.
const unsigned int FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

unsigned int FormatMessageFromString(unsigned int flags, const char* format, char** output,
                                     va_list* args);
unsigned int FormatMessageFromStringArgs(unsigned int flags, const char* format, char** output,
                                         const uintptr_t* args, unsigned int count);
unsigned int FormatMessageFromStringW(unsigned int flags, const wchar_t* format, wchar_t** output,
                                      va_list* args);
unsigned int FormatMessageFromStringArgsW(unsigned int flags, const wchar_t* format,
                                          wchar_t** output, const uintptr_t* args,
                                          unsigned int count);
unsigned int FormatMessageFromStringVarArgs(unsigned int flags, const char* format, char** output,
                                            ...);
