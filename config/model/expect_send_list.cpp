/*
 * Converts the logon list between its flat text and pairs, and keeps that text encrypted in the
 * profile value. Reading goes from decryption to the parser, writing from the formatter to
 * encryption, so both must agree on the piece order. Changes are found by comparing the saved list
 * with the current one, and values under older keys are moved over once.
 */
#include "config/model/expect_send_list.h"

#include <cstring>

#include "config/crypto/legacy_password.h"
#include "config/model/config_passphrase.h"

namespace {

const char kSeparator = '\x1f';

// Split at every one of the separators; the text after the last one is a
// piece too. Empty pieces are kept only when asked for.
VStringArray SplitAt(const VString& text, const char* separators, bool keepEmpty)
{
    VStringArray pieces;
    const char* p = text.GetString();
    int length = text.GetLength();
    int start = 0;
    // The loop runs one step past the last character so that the end closes a piece like a
    // separator does.
    for (int i = 0; i <= length; i++) {
        // `memchr` over the separators' own length keeps a zero byte from matching, as it would
        // with `strchr`.
        if (i < length && !memchr(separators, p[i], strlen(separators)))
            continue;
        if (keepEmpty || i > start)
            pieces.Add(VString(p + start, i - start, kStringSecure));
        start = i + 1;
    }
    return pieces;
}

VStringArray SplitPieces(const VString& text) { return SplitAt(text, "\x1f", true); }

}  // namespace

ExpectSendPairs ParseExpectSendText(const VString& text)
{
    VStringArray pieces = SplitPieces(text);
    ExpectSendPairs pairs;
    // The separator after the last piece yields one empty piece more: one pair gives four pieces,
    // the loop takes 0 to 2 and stops at i = 3, as 5 < 4 fails.
    for (unsigned i = 0; i + 2 < pieces.GetSize(); i += 3) {
        ExpectSendPair pair;
        pair.hide = pieces[i].GetString()[0] != '0';
        pair.expect.MakeSecure();
        pair.send.MakeSecure();
        pair.expect = pieces[i + 1];
        pair.send = pieces[i + 2];
        pairs.push_back(pair);
    }
    return pairs;
}

VString FormatExpectSendText(const ExpectSendPairs& pairs)
{
    VString text;
    text.MakeSecure();
    for (const ExpectSendPair& pair : pairs) {
        text += pair.hide ? '1' : '0';
        text += kSeparator;
        text += pair.expect;
        text += kSeparator;
        text += pair.send;
        text += kSeparator;
    }
    return text;
}

VStringArray SplitSecretLines(const VString& text) { return SplitAt(text, "\r\n", false); }

bool JoinSecretLines(const VStringArray& items, VString& text)
{
    text.MakeSecure();
    text.Empty();
    for (unsigned i = 0; i < items.GetSize(); i++) {
        // On false, `text` holds the items joined so far, so the caller must not use it.
        if (items[i].Find('\n') >= 0 || items[i].Find('\r') >= 0)
            return false;
        if (items[i].IsEmpty())
            continue;
        if (!text.IsEmpty())
            text += '\n';
        text += items[i];
    }
    return true;
}

ExpectSendPairs ProfileExpectSendList::GetList() const { return ParseExpectSendText(DecryptWithConfigPassphrase(*this)); }

ExpectSendPairs ProfileExpectSendList::GetSavedList() const
{
    return ParseExpectSendText(DecryptWithConfigPassphrase(m_saved));
}

bool ProfileExpectSendList::SetList(const ExpectSendPairs& pairs)
{
    // An empty list is stored as an empty value, not as encrypted empty text. Without the
    // passphrase it falls through to the encryption call, so that clearing the list fails as well.
    if (pairs.empty() && !IsConfigPassphraseUnavailable()) {
        SetEncryptedText("");
        return true;
    }
    return EncryptWithConfigPassphrase(*this, FormatExpectSendText(pairs).GetString());
}

void ProfileExpectSendList::ApplyChangeFrom(const ProfileExpectSendList& source)
{
    ExpectSendPairs before = source.GetSavedList(), after = source.GetList();
    int changed = -1, count = 0;
    // Lists of different length skip the loop, leave `count` at 0 and so lead to the full copy.
    for (size_t i = 0; before.size() == after.size() && i < before.size(); i++)
        if (before[i] != after[i]) {
            changed = int(i);
            count++;
        }
    // `count` is tested before the indexing, since `changed` is still -1 when nothing differs.
    if (before.empty() || count != 1 || before[changed].expect != after[changed].expect) {
        CopyFrom(source);
        return;
    }
    // Pairs are matched by the old send text, not by position, as this session's list may have
    // another order or length.
    ExpectSendPairs mine = GetList();
    for (ExpectSendPair& pair : mine)
        if (pair.send == before[changed].send)
            pair.send = after[changed].send;
    SetList(mine);
}

bool ProfileExpectSendList::MigrateOlderForms(VProfileKey* key)
{
    if (!key || IsConfigPassphraseUnavailable() || GetConfigPassphrase().IsEmpty())
        return false;
    VString existing, v2, legacy;
    v2.MakeSecure();
    legacy.MakeSecure();
    bool haveNew = key->QueryString(GetName().GetString(), existing);
    bool haveV2 = key->QueryString("Login Script V2", v2) && !v2.IsEmpty();
    bool haveLegacy = key->QueryString("Login Script", legacy) && !legacy.IsEmpty();
    if (!haveV2 && !haveLegacy)
        return false;
    // A value already under the present key wins; the older ones are then only cleared, not read
    // into it.
    if (!haveNew) {
        VString plain;
        if (haveV2) {
            VEncryptedString old;
            old.SetEncryptedText(v2.GetString());
            plain = DecryptWithConfigPassphrase(old);
        } else {
            plain = DecryptBlowfishString(legacy.GetString(), 0);
        }
        // An old value that does not open stays for a later try.
        if (plain.IsEmpty() || !EncryptWithConfigPassphrase(*this, plain.GetString()) ||
            !key->SetString(GetName().GetString(), GetStoredText()))
            return false;
        Commit();
        SetModified(false);
    }
    // The old values are cleared last, after the new one has been written, so a failed step above
    // loses nothing.
    if (haveV2)
        key->SetString("Login Script V2", VString(""));
    if (haveLegacy)
        key->SetString("Login Script", VString(""));
    return true;
}
