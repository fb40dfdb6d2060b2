#include "halyard/emulation/character_sets.h"

#include <cstring>
#include <initializer_list>

namespace Halyard {

namespace {

struct Change {
    char code;
    uint32_t point;
};

struct NationalSet {
    const char* finals;
    Change changes[13];
};

// Each national set differs from ASCII in a few codes.
const NationalSet kNational[] = {
    {"A", {{'#', 0xA3}}},
    {"4", {{'#', 0xA3}, {'@', 0xBE}, {'\\', 0xBD}, {'{', 0xA8}, {'|', 0x92}, {'}', 0xBC}, {'~', 0x27}}},
    {"5C", {{'[', 0xC4}, {'\\', 0xD6}, {']', 0xC5}, {'^', 0xDC}, {'`', 0xE9}, {'{', 0xE4}, {'|', 0xF6},
            {'}', 0xE5}, {'~', 0xFC}, {0x7F, 0xB1}}},
    {"6E", {{'@', 0xC4}, {'[', 0xC6}, {'\\', 0xD8}, {']', 0xC5}, {'^', 0xDC}, {'`', 0xE4}, {'{', 0xE6},
            {'|', 0xF8}, {'}', 0xE5}, {'~', 0xFC}}},
    {"7H", {{'@', 0xC9}, {'[', 0xC4}, {'\\', 0xD6}, {']', 0xC5}, {'^', 0xDC}, {'`', 0xE9}, {'{', 0xE4},
            {'|', 0xF6}, {'}', 0xE5}, {'~', 0xFC}}},
    {"=", {{'#', 0xF9}, {'@', 0xE0}, {'[', 0xE9}, {'\\', 0xE7}, {']', 0xEA}, {'^', 0xEE}, {'_', 0xE8},
           {'`', 0xF4}, {'{', 0xE4}, {'|', 0xF6}, {'}', 0xFC}, {'~', 0xFB}}},
    {"K", {{'@', 0xA7}, {'[', 0xC4}, {'\\', 0xD6}, {']', 0xDC}, {'{', 0xE4}, {'|', 0xF6}, {'}', 0xFC},
           {'~', 0xDF}}},
    {"Q", {{'@', 0xE0}, {'[', 0xE2}, {'\\', 0xE7}, {']', 0xEA}, {'^', 0xEE}, {'`', 0xF4}, {'{', 0xE9},
           {'|', 0xF9}, {'}', 0xE8}, {'~', 0xFB}}},
    {"R", {{'#', 0xA3}, {'@', 0xE0}, {'[', 0xB0}, {'\\', 0xE7}, {']', 0xA7}, {'{', 0xE9}, {'|', 0xF9},
           {'}', 0xE8}, {'~', 0xA8}}},
    {"Y", {{'#', 0xA3}, {'@', 0xA7}, {'[', 0xB0}, {'\\', 0xE7}, {']', 0xE8}, {'`', 0xF9}, {'{', 0xE0},
           {'|', 0xF2}, {'}', 0xE8}, {'~', 0xEC}}},
    {"Z", {{'#', 0xA3}, {'@', 0xA7}, {'[', 0xA1}, {'\\', 0xD1}, {']', 0xBF}, {'{', 0x7E}, {'|', 0xA1},
           {'}', 0xE7}, {'~', 0xB0}}},
};

const int kNationalCount = sizeof kNational / sizeof kNational[0];

struct Sets {
    CharacterSet national[kNationalCount];
    CharacterSet supplemental;
    CharacterSet latin1;
    CharacterSet special;

    Sets() {
        for (int i = 0; i < kNationalCount; ++i) {
            for (uint32_t c = 0; c < 128; ++c)
                national[i].map[c] = c;
            for (const Change& ch : kNational[i].changes)
                if (ch.point)
                    national[i].map[(unsigned char)ch.code] = ch.point;
        }
        for (uint32_t c = 0; c < 128; ++c)
            supplemental.map[c] = c <= 0x20 ? 0 : 0x80 + c;
        for (int c : {0x24, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x34, 0x38, 0x3E, 0x50, 0x5E, 0x70, 0x7E, 0x7F})
            supplemental.map[c] = 0;
        supplemental.map[0x28] = 0xA4;
        supplemental.map[0x57] = 0x8C;
        supplemental.map[0x5D] = 0x9F;
        supplemental.map[0x77] = 0x9C;
        supplemental.map[0x7D] = 0xFF;
        for (uint32_t c = 0; c < 128; ++c) {
            special.map[c] = c;
            latin1.map[c] = c < 0x20 ? 0 : 0x80 + c;
        }
    }
};

const Sets& AllSets() {
    static const Sets sets;
    return sets;
}

}  // namespace

const CharacterSet* const kSpecialGraphics = &AllSets().special;
const CharacterSet* const kLatin1Supplemental = &AllSets().latin1;

const CharacterSet* CharsetForFinal(char final) {
    if (final == '0')
        return kSpecialGraphics;
    if (final == '<')
        return &AllSets().supplemental;
    for (int i = 0; i < kNationalCount; ++i)
        if (final && strchr(kNational[i].finals, final))
            return &AllSets().national[i];
    return nullptr;
}

}  // namespace Halyard
