// The fields listing lines are made of, shared by the line parsers: blank-
// separated tokens, numbers that refuse to overflow, sizes with thousands
// separators, month names, clock times and calendar checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ListingToken {
    const wchar_t* start;
    int length;

    // The text after the token.
    const wchar_t* End() const { return start + length; }
    // Equal to `text`, ASCII letter case ignored.
    bool Is(const wchar_t* text) const;
};

// Up to `most` tokens separated by blanks or tabs; `rest` (if given) gets
// where the text after the last token taken begins.
std::vector<ListingToken> SplitListingTokens(const wchar_t* line, size_t most, const wchar_t** rest = nullptr);

bool AllDigits(const wchar_t* p, int n);
inline bool AllDigits(const ListingToken& t) { return AllDigits(t.start, t.length); }
// Decimal digits only; false for none or a value past 64 bits.
bool ReadNumber(const wchar_t* p, int n, uint64_t* out);
inline bool ReadNumber(const ListingToken& t, uint64_t* out) { return ReadNumber(t.start, t.length, out); }
// A size, plain or with ',' or '.' between groups of three digits.
bool ReadGroupedNumber(const ListingToken& t, uint64_t* out);

// 1-12 for a three-letter English or German month name ("Mär" also as
// "Mrz"), 0 for anything else.
int MonthOf(const wchar_t* p, int n);
inline int MonthOf(const ListingToken& t) { return MonthOf(t.start, t.length); }

// "H:MM", "HH:MM", "HH:MM:SS" with an optional fraction after the seconds
// and, when `ampm`, an "AM"/"PM" (or "A"/"P") suffix.
bool ParseClock(const wchar_t* p, int n, bool ampm, int* hour, int* minute, int* second);
inline bool ParseClock(const ListingToken& t, bool ampm, int* hour, int* minute, int* second)
{
    return ParseClock(t.start, t.length, ampm, hour, minute, second);
}

// Three numbers separated by one of `separators`, e.g. "01-02-24" or
// "2024/01/02".
bool ReadDateNumbers(const ListingToken& t, const wchar_t* separators, int* a, int* b, int* c, int* widthA,
                     int* widthC);
// Two-digit years: 70-99 are 19xx, the rest 20xx.
int ExpandYear(int year, int width);
bool IsValidDate(int year, int month, int day);
