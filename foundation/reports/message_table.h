// Message tables: texts looked up by 32-bit message code.
//
// Code layout: bits 31-30 severity (0 success, 1 informational, 2 warning,
// 3 error), bit 29 set for every table code (clear: an errno value), bits
// 27-16 the facility, bits 15-0 the number. 0xE1040004 is error 4 of
// facility 0x104.
//
// A table is one little-endian block in the message-resource layout: a 32-bit
// block count, {lowest code, highest code, offset of first entry} per block,
// then the entries (16-bit length with header, 16-bit type 0 = 8-bit or
// 1 = UTF-16, the text with its NUL, padded to the length). The tables are
// generated at build time from foundation/messages.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <exception>
#include <string>

#include "foundation/text/message_format.h"

const uint32_t kLanguageEnglish = 0x0409;
const uint32_t kLanguageFrenchCanada = 0x0C0C;

// No text for a code.
class MessageNotFound : public std::exception {
public:
    const char* what() const noexcept override { return "MessageNotFound"; }
};

struct MessageLanguage {
    uint32_t language;            // kLanguageEnglish or kLanguageFrenchCanada
    const unsigned char* table;   // null ends the list
};

// One per program: its languages, English first, and the chosen table.
struct MessageModule {
    constexpr explicit MessageModule(const MessageLanguage* list)
        : languages(list), currentTable(nullptr) {}

    const MessageLanguage* languages;
    // Null means the first language's. Written at start-up, read unlocked.
    std::atomic<const unsigned char*> currentTable;
};

// The generated modules: "portage", "halyard", "prtgcl", or null for the
// module that holds every facility. Null for an unknown name.
MessageModule* GetProgramMessageModule(const char* program);

// The module of every record built without one. Until a program chooses
// its own, the one with every facility.
MessageModule* GetOwnMessageModule();
void SetOwnMessageModule(MessageModule* module);

// Chooses French (Canada) for a name beginning "fr" in any case, else
// English; a null name goes back to English. False for a null module or one
// without languages, or when the module lacks the language.
bool SetMessageLanguage(const char* language, MessageModule* module);

// The text of `code`. With FORMAT_MESSAGE_FROM_SYSTEM the code is an errno
// value: that flag is cleared, FORMAT_MESSAGE_IGNORE_INSERTS set, and a line
// feed appended unless the line-width byte is set. Raises MessageNotFound.
std::string LoadMessageTextA(uint32_t& flags, MessageModule* module, uint32_t code);
std::wstring LoadMessageTextW(uint32_t& flags, MessageModule* module, uint32_t code);

// Load, then format with the flags as the loader left them (message_format.h
// for the slots and the result array). Raise MessageNotFound and the
// formatter's InvalidParameter.
uint32_t FormatMessageA(uint32_t flags, MessageModule* module, uint32_t code, char** out,
                        va_list* args);
uint32_t FormatMessageArgsA(uint32_t flags, MessageModule* module, uint32_t code, char** out,
                            const uintptr_t* args, uint32_t count);
uint32_t FormatMessageW(uint32_t flags, MessageModule* module, uint32_t code, wchar_t** out,
                        va_list* args);
uint32_t FormatMessageArgsW(uint32_t flags, MessageModule* module, uint32_t code, wchar_t** out,
                            const uintptr_t* args, uint32_t count);
