// Key maps: key code -> action (send a text, run a script, launch a program,
// swallow the key, or a named function), with an optional fallback map for
// the keys a map leaves out, and the key-map file that stores one map.
//
// A file line: modifiers, blank, key, blank, action, e.g.
//   AC      VK_F1                   "\e[11;7~"
//   N       VK_F2                   RUN("/path/script.py")("args")
//   S       0x70                    MENU_COPY
#pragma once

#include <cstdint>
#include <memory>

#include "config/keys/key_names.h"
#include "config/keys/keymap_functions.h"
#include "foundation/containers/varray.h"
#include "foundation/containers/vmap.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

// "Unable to load keymap file: %1\n\n%2\n"
const uint32_t kErrorKeymapLoad = 0xE1370001u;
// "The following lines had errors and were ignored when loading keymap file: ..."
const uint32_t kWarningKeymapLineErrors = 0xA1370002u;
// "Warning: your current keymap file contains comments. ..."
const uint32_t kWarningKeymapComments = 0xA137000Eu;
const uint32_t kErrorKeymapSyntax = 0xE1370059u;
const uint32_t kErrorKeymapUnknownKey = 0xE137005Au;
const uint32_t kErrorKeymapUnknownModifier = 0xE137005Bu;
const uint32_t kErrorKeymapClosingQuote = 0xE137005Cu;
const uint32_t kErrorKeymapUnknownFunction = 0xE137005Du;

// The interface the terminal session looks key presses up through.
class IKeymap {
public:
    virtual ~IKeymap() {}
    // Own entry first, then the fallback chain; 0 at its end.
    virtual int32_t GetFunction(uint32_t key) = 0;
    virtual VString GetArgument(uint32_t key) = 0;
    // 0 removes the key's own entry, uncovering the fallback's.
    virtual void SetFunction(uint32_t key, int32_t function) = 0;
    // Only change an existing own entry.
    virtual void SetArgument(uint32_t key, const char* text) = 0;
    virtual void SetArgument2(uint32_t key, const char* text) = 0;
};

class KeymapEnumerator;

class Keymap : public IKeymap {
public:
    struct KeyMapEntry {
        int32_t function = kKeyFunctionNone;
        VString argument;
        VString argument2;   // RUN's script arguments
    };

    Keymap();
    // Copies the entries only: no fallback, no comments flag.
    Keymap(const Keymap& other);
    Keymap& operator=(const Keymap& other);
    ~Keymap() override;

    int32_t GetFunction(uint32_t key) override;
    VString GetArgument(uint32_t key) override;
    void SetFunction(uint32_t key, int32_t function) override;
    void SetArgument(uint32_t key, const char* text) override;
    void SetArgument2(uint32_t key, const char* text) override;

    // Adds the file's entries to this map; the path is also looked for in
    // the "keymaps" folder of the user configuration folder. With up to two
    // line errors `out` warns (kWarningKeymapLineErrors) and the fallback
    // becomes the default map; with more the load stops, fails with
    // kErrorKeymapLoad and keeps what it stored.
    virtual bool Load(const char* path, VReportMessageParams& out);
    // The own entries in enumerator order, LF-ended, no byte-order mark.
    virtual bool Save(const char* path);

    VString GetArgument2(uint32_t key);
    // Entries and fallback chains equal.
    bool IsEqual(const Keymap* other) const;
    // Keeps the fallback.
    void RemoveAll();
    int GetEntryCount() const { return m_entries.GetCount(); }
    bool HasFallback() const { return m_fallback != nullptr; }
    Keymap* GetFallback() const { return m_fallback.get(); }
    // Null drops the fallback.
    void SetFallback(std::unique_ptr<Keymap> fallback);
    bool HasComments() const { return m_hasComments; }
    // Replaces the key's own entry whole.
    void SetEntry(uint32_t key, int32_t function, const char* argument, const char* argument2 = "");
    // The own entry, or null.
    const KeyMapEntry* FindEntry(uint32_t key) const;
    // A snapshot of the own entries in file order.
    std::unique_ptr<KeymapEnumerator> CreateEnumerator() const;
    // Stores an entry for every default key of the menu command.
    void AddMenuAccelerators(const char* menuCommand);

    // One file line; empty for "NONE".
    static VString FormatLine(uint32_t key, int32_t function, const VString& argument, const VString& argument2);
    // Reads one line into the map. False, the line unread, once more than
    // two errors were counted; every error adds one line to `errorText`.
    bool ParseLine(const VString& line, int& errorCount, int& lineNumber, VString& errorText);

private:
    VMap<unsigned int, KeyMapEntry> m_entries;
    std::unique_ptr<Keymap> m_fallback;
    bool m_hasComments;
};

class KeymapEnumerator {
public:
    struct Item {
        uint32_t key;
        int32_t function;
        VString argument;
        VString argument2;
    };

    explicit KeymapEnumerator(const VMap<unsigned int, Keymap::KeyMapEntry>& entries);
    // False after the last entry.
    bool Next(uint32_t& key, int32_t& function, VString& argument, VString& argument2);

private:
    VArray<Item> m_items;
    unsigned int m_cursor;
};
