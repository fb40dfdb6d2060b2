/*
 * Reads and writes key data in text armour. On reading, the normalised first line selects the
 * format, ReadArmoredBody turns headers into attributes and the body into a packet, and SetBlob
 * takes that packet over for GetPublicKey to build keys from. There are two ways to write a file:
 * SaveText, which uses FormatText and CR LF, and WritePemStyleFile, which uses LF and wraps long
 * lines. Both write through ReplacingKeyFile and end with Commit. Derived formats adapt all this
 * through the virtual boundary lines, file mode and header lines.
 */
#include "ssh/keyfiles/rfc4716_file.h"

#include <vector>

#include "foundation/text/base64.h"
#include "foundation/text/istring.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/vfile.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keys/key_model.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

const unsigned kLineWidth = 64;

// Base-64 of the bytes in lines of 64 characters.
void AppendBase64Lines(VString& text, const unsigned char* data, unsigned length, const char* lineEnd)
{
    VString base64;
    Base64Encode(base64, data, length);
    // The last line is simply shorter: 100 characters become lines of 64 and 36.
    for (int i = 0; i < base64.GetLength(); i += (int)kLineWidth) {
        text += base64.Mid(i, (int)kLineWidth);
        text += lineEnd;
    }
}

bool WriteAll(VFile& file, const char* data, int length)
{
    int written = 0;
    // A write that stores fewer bytes than asked counts as a failure.
    return file.Write(data, (unsigned)length, &written) && written == length;
}

}  // namespace

// "----BEGIN SSH2 PUBLIC KEY   ----" becomes "---- BEGIN SSH2 PUBLIC KEY ----". The dash runs keep
// their lengths, so a line with five dashes still differs from one with four.
VString NormalizeArmourBoundary(const VString& line)
{
    const int length = line.GetLength();
    // The empty line is ruled out first, since the other tests index into it. A line without
    // dashes at both ends is no boundary and is returned as it is.
    if (length == 0 || line[0] != '-' || line[length - 1] != '-')
        return line;
    int lead = 0;
    while (lead < length && line[lead] == '-')
        lead++;
    // Nothing but dashes: there is no text to set spaces around.
    if (lead == length)
        return line;
    int trailStart = length;
    while (trailStart > lead && line[trailStart - 1] == '-')
        trailStart--;
    int middleStart = lead;
    while (middleStart < trailStart && line[middleStart] == ' ')
        middleStart++;
    VString result = line.Left(lead);
    result += " ";
    // Only spaces lie between the runs, so one space is enough: "--   --" becomes "-- --".
    if (middleStart == trailStart) {
        result += line.Mid(trailStart);
        return result;
    }
    int middleEnd = trailStart;
    while (middleEnd > middleStart && line[middleEnd - 1] == ' ')
        middleEnd--;
    result += line.Mid(middleStart, middleEnd - middleStart);
    result += " ";
    result += line.Mid(trailStart);
    return result;
}

StandardKeyFile::StandardKeyFile() {}

StandardKeyFile::~StandardKeyFile() {}

void StandardKeyFile::SetBlob(SSHPacket* blob)
{
    m_blob.reset(blob);
    // Cleared before the null test, so that a store without a blob has no type name left from an
    // earlier one.
    m_typeName.Empty();
    if (!blob)
        return;
    SSHPacketNoThrowGuard guard(*blob);
    blob->SetReadPosition(0);
    // A blob that does not start with a name is a certificate.
    if (!blob->GetString(m_typeName))
        m_typeName = "x509v3-sign-rsa";
    // Rewound so that the next reader meets the type name again.
    blob->SetReadPosition(0);
}

SSHPacket* StandardKeyFile::ReadArmoredBody(const unsigned char*& cursor, uint32_t& remaining)
{
    // Base-64 text of a private key is as secret as the key itself.
    VString line("", kStringSecure), pending("", kStringSecure);
    bool haveBody = false;
    while (ReadKeyFileLine(cursor, remaining, line)) {
        pending += line;
        // A trailing backslash joins the next line on. The colon is looked for only once the line
        // is complete, so a continued piece without a colon is not mistaken for the start of the
        // body.
        if (!pending.IsEmpty() && pending[pending.GetLength() - 1] == '\\') {
            pending.Delete(pending.GetLength() - 1, 1);
            continue;
        }
        int colon = pending.Find(':');
        if (colon < 0) {
            haveBody = true;
            break;
        }
        VString name = pending.Left(colon);
        // The value starts after the colon and one space: in "Comment: x" the colon is at 7 and
        // the value at 9. A line ending in its colon has no such position and gives an empty
        // value.
        VString value = colon + 2 <= pending.GetLength() ? pending.Mid(colon + 2) : VString();
        SetAttribute(name.GetString(), Utf8ToLocal(value.GetString(), value.GetLength()).GetString());
        pending.Empty();
    }
    if (!haveBody) {
        m_error = MakeSshError(kErrFileFormatIncorrect);
        return nullptr;
    }

    // The line that ended the headers is already the first of the body.
    line = pending;
    // One byte for each character left is more than base-64 can decode to; the minimum of 1 avoids
    // a packet without room.
    const int32_t room = (int32_t)remaining + line.GetLength();
    std::unique_ptr<SSHPacket> packet(new SSHPacket(room > 0 ? room : 1, true));
    Base64Codec codec;
    VString carry("", kStringSecure);
    bool ended = false;
    for (;;) {
        // A dash is not in the base-64 alphabet, so it can only begin a boundary line.
        if (!line.IsEmpty() && line[0] == '-') {
            ended = true;
            break;
        }
        carry += line;
        const unsigned char* in = reinterpret_cast<const unsigned char*>(carry.GetString());
        unsigned left = (unsigned)carry.GetLength();
        unsigned written = (unsigned)packet->FreeSpace();
        codec.Decode(packet->WritePointer(), &written, &in, &left);
        packet->SetLength(packet->GetLength() + (int32_t)written);
        // Line ends need not fall on groups of four characters, so the unused ones are put in
        // front of the next line.
        carry = VString(reinterpret_cast<const char*>(in), (int)left, kStringSecure);
        if (packet->FreeSpace() <= 0 || !ReadKeyFileLine(cursor, remaining, line))
            break;
    }
    // `ended` only says that a line with a dash was met; IsEndLine decides whether it closes this
    // format. Text that runs out first is refused as well, so a truncated body is never returned.
    if (!ended || !IsEndLine(line)) {
        m_error = MakeSshError(kErrFileFormatIncorrect);
        return nullptr;
    }
    return packet.release();
}

PublicKey* StandardKeyFile::GetPublicKey()
{
    if (!m_blob)
        return nullptr;
    PublicKey* key = CreatePublicKey(m_typeName.GetString());
    if (!key) {
        m_error = MakeSshError(kErrHostKeyTypeInvalid);
        m_error.AddArgument(m_typeName.GetString());
        return nullptr;
    }
    CopyAttributesTo(key);
    // Rewinding before and after the load lets the same blob serve repeated calls.
    m_blob->SetReadPosition(0);
    bool ok = key->LoadBlob(*m_blob);
    m_blob->SetReadPosition(0);
    if (!ok) {
        // The error record belongs to the key, so it is copied before the key is deleted.
        m_error = *key->GetLastError();
        delete key;
        return nullptr;
    }
    return key;
}

PrivateKey* StandardKeyFile::GetPrivateKey(const wchar_t*)
{
    // This format holds public keys only; the private formats override the method.
    m_error = MakeSshError(kErrFileFormatIncorrect);
    return nullptr;
}

bool StandardKeyFile::FormatText(const unsigned char* blob, int32_t length, VString& text)
{
    VString result = GetBeginLine();
    result += "\r\n";
    if (WritesAttributes()) {
        VStringI name, value;
        for (unsigned i = 0; GetAttributeAt(i, &name, &value); i++) {
            result += name;
            result += ": ";
            result += LocalToUtf8(value);
            result += "\r\n";
        }
    }
    AppendBase64Lines(result, blob, (unsigned)length, "\r\n");
    result += GetEndLine();
    result += "\r\n";
    text = result;
    return true;
}

bool StandardKeyFile::FormatPublicKey(PublicKey* key, VString& text)
{
    if (!key || !key->GetBlob())
        return false;
    SSHPacket* blob = key->GetBlob();
    return FormatText(blob->GetPointerAt(0), blob->GetLength(), text);
}

bool StandardKeyFile::SaveText(const char* path, const unsigned char* blob, int32_t length)
{
    VString text;
    FormatText(blob, length, text);
    ReplacingKeyFile file;
    // The steps run in order and stop at the first failure, so Commit is not reached after an
    // incomplete write.
    if (!file.Open(path, GetFileCreateAttributes()) || !WriteAll(file.File(), text.GetString(), text.GetLength()) ||
        !file.Commit()) {
        m_error = MakeSshError(GetErrno());
        return false;
    }
    return true;
}

bool StandardKeyFile::SavePublicKey(PublicKey* key)
{
    if (!key || !key->GetBlob())
        return false;
    SSHPacket* blob = key->GetBlob();
    if (!SaveText(GetPath().GetString(), blob->GetPointerAt(0), blob->GetLength()))
        return false;
    // The blob read earlier need not be the key just written, so it is dropped. GetPublicKey then
    // returns null until SetBlob supplies another.
    m_blob.reset();
    return true;
}

bool StandardKeyFile::DeleteKey()
{
    if (!DeleteFile(GetPath().GetString())) {
        m_error = MakeSshError(GetErrno());
        return false;
    }
    return true;
}

bool StandardKeyFile::WriteWrappedLine(VFile& file, const VString& text)
{
    const int length = text.GetLength();
    for (int i = 0; i < length; i += (int)kLineWidth) {
        VString piece = text.Mid(i, (int)kLineWidth);
        // 150 characters become 64, 64 and 22, the first two ending in a backslash. Exactly 64 get
        // none, as nothing follows. An empty text writes nothing at all, not even a line end.
        piece += i + (int)kLineWidth < length ? "\\\n" : "\n";
        if (!WriteAll(file, piece.GetString(), piece.GetLength())) {
            m_error = MakeSshError(GetErrno());
            return false;
        }
    }
    return true;
}

bool StandardKeyFile::WritePemStyleFile(const char* path, const unsigned char* body, uint32_t length)
{
    ReplacingKeyFile out;
    if (!out.Open(path, GetFileCreateAttributes())) {
        m_error = MakeSshError(GetErrno());
        return false;
    }
    VFile& file = out.File();
    // Leaving early skips Commit; WriteWrappedLine has already recorded its own error.
    if (!WriteWrappedLine(file, GetBeginLine()) || !WriteHeaderLines(file))
        return false;
    VString base64;
    Base64Encode(base64, body, length);
    // Cut to the line width beforehand, so WriteWrappedLine adds only the line end and no
    // backslash gets into the base-64 text.
    for (int i = 0; i < base64.GetLength(); i += (int)kLineWidth) {
        if (!WriteWrappedLine(file, base64.Mid(i, (int)kLineWidth)))
            return false;
    }
    if (!WriteWrappedLine(file, GetEndLine()))
        return false;
    if (!out.Commit()) {
        m_error = MakeSshError(GetErrno());
        return false;
    }
    return true;
}

KeyStore* ReadStandardKeyFile(const char*, const unsigned char* data, uint32_t length, bool,
                              VReportMessageParams&)
{
    // A mark in front of the dashes would make the comparison with the begin line fail.
    SkipUtf8Mark(data, length);
    VString first;
    if (!ReadKeyFileLine(data, length, first))
        return nullptr;
    VUnknownPointer<StandardKeyFile> store(new StandardKeyFile());
    if (NormalizeArmourBoundary(first) != store->GetBeginLine())
        return nullptr;
    // With a damaged body the store is still returned, carrying the error and no blob; null means
    // that the begin line is not of this format.
    SSHPacket* blob = store->ReadArmoredBody(data, length);
    if (blob)
        store->SetBlob(blob);
    return store.Detach();
}

KeyStore* NewStandardKeyFile(const char* path)
{
    StandardKeyFile* store = new StandardKeyFile();
    store->SetPath(path);
    return store;
}

}  // namespace SSH2
