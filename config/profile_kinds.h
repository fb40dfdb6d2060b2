// The kinds of entries a configuration key reports: its values, and its
// sub-keys as each back end finds them.
#pragma once

const int kProfileDword = 0;         // 32-bit unsigned number
const int kProfileString = 1;        // narrow text
const int kProfileBinary = 2;        // bytes with their length
const int kProfileMultiString = 3;   // list of strings
const int kProfileXmlSubKey = 4;     // a key element of an XML file
const int kProfileIniFolder = 5;     // a sub-folder without a ".ini" file of its name
const int kProfileIniFile = 6;       // a ".ini" file without a sub-folder of its name
const int kProfileIniFolderAndFile = 7;
const int kProfileIniBrokenLink = 8;   // a ".ini" link that leads nowhere
