// The configuration passphrase state the programs of one user share: a
// System V segment of 2056 bytes (mode 0600, owned by the user), and beside
// it, in the user's private runtime folder, the key of this login's segment.
// The passphrase sits in the segment only encrypted with that key, never in
// a form a reader of the segment alone could open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PassphraseBuffer {
    uint32_t format;        // 0 in a new segment, then 1
    char text[2048];        // encrypted-string text, NUL-terminated; "" for none
    uint8_t unavailable;    // the user chose to go on without the passphrase
    uint8_t entry;          // one process is asking for it
    uint8_t reserved[2];
};
static_assert(sizeof(PassphraseBuffer) == 2056, "the shared layout is 2056 bytes");
static_assert(offsetof(PassphraseBuffer, text) == 4 && offsetof(PassphraseBuffer, unavailable) == 2052 &&
                  offsetof(PassphraseBuffer, entry) == 2053,
              "every program reads the fields at the same offsets");

// A fresh random key (hex) for the passphrase text of one buffer; empty when
// the system gives no random bytes.
std::wstring NewPassphraseKey();

class PassphraseSegment {
public:
    PassphraseSegment() = default;
    ~PassphraseSegment() { Close(); }
    PassphraseSegment(const PassphraseSegment&) = delete;
    PassphraseSegment& operator=(const PassphraseSegment&) = delete;

    // Creates or attaches to the segment of `name` for the current user.
    // False, with nothing held, when the runtime folder, the key or the
    // segment is not the user's alone, or cannot be made.
    bool Open(const std::string& name);
    // Detaches; the last process to leave removes the segment.
    void Close();
    bool IsOpen() const { return m_buffer != nullptr; }

    // The buffer under the cross-process lock (threads of this process
    // included); every Lock is followed by one Unlock.
    PassphraseBuffer* Lock();
    void Unlock();
    // The key the passphrase text is encrypted with (hex), while open.
    const std::wstring& Key() const { return m_key; }

    // Where the key files live: $XDG_RUNTIME_DIR/tarnwick when that is
    // usable, else /tmp/tarnwick-<uid>; made 0700 and checked to be ours.
    static std::string RuntimeFolder();

private:
    int m_id = -1;
    int m_lockFd = -1;
    std::string m_keyPath;
    PassphraseBuffer* m_buffer = nullptr;
    std::wstring m_key;
};
