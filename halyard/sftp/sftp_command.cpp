/*
 * Turns one typed line into an SftpCommand. ParseSftpCommandLine() splits the line into words,
 * finds the first word in kRows to get the command code, and lets ParseRule() check the remaining
 * words and fill in flags, paths and names. Options come before paths: the first word without a
 * leading dash ends them. Path separators are rewritten last, on the collected paths alone. On
 * false the command may be partly filled, so the return value has to be checked before it is used.
 */
#include "halyard/sftp/sftp_command.h"

#include <string.h>
#include <strings.h>

#include <string>

#include "foundation/base/platform_utils.h"
#include "foundation/text/tokenize.h"

namespace {

// GetSftpCommandRow() indexes this table by code, so each row must sit at the position equal to
// its code; a new command goes in at the same place in both. One row may carry several spellings,
// and ParseRule() looks at the typed word where the spelling matters.
const SftpCommandRow kRows[kCmdCount] = {
    {kCmdEmpty, {nullptr}, 0, 0x200},
    {kCmdOpen, {"open"}, 0, 0x200},
    {kCmdClose, {"close"}, 0, 0x201},
    {kCmdLocalOpen, {"lopen"}, 0, 0x200},
    {kCmdLocalClose, {"lclose"}, 0, 0x200},
    {kCmdExit, {"exit", "quit"}, 0, 0x200},
    {kCmdInclude, {"include", "<"}, 0, 0x000},
    {kCmdLs, {"ls"}, 0, 0x001},
    {kCmdLls, {"lls"}, 0, 0x000},
    {kCmdPwd, {"pwd"}, 0, 0x201},
    {kCmdLpwd, {"lpwd"}, 0, 0x200},
    {kCmdCd, {"cd"}, 0, 0x001},
    {kCmdLcd, {"lcd"}, 0, 0x000},
    {kCmdRm, {"rm"}, 0xE1110007, 0x001},
    {kCmdLrm, {"lrm"}, 0xE1110007, 0x000},
    {kCmdRmdir, {"rmdir"}, 0xE1110008, 0x001},
    {kCmdLrmdir, {"lrmdir"}, 0xE1110008, 0x000},
    {kCmdGet, {"get"}, 0xE1110009, 0x003},
    {kCmdPut, {"put"}, 0xE111000A, 0x082},
    {kCmdMkdir, {"mkdir"}, 0xE111000B, 0x031},
    {kCmdLmkdir, {"lmkdir"}, 0xE111000B, 0x030},
    {kCmdChown, {"chown"}, 0xE111000C, 0x001},
    {kCmdChgrp, {"chgroup", "chgrp"}, 0xE111000D, 0x001},
    {kCmdChmod, {"chmod"}, 0xE111000E, 0x001},
    {kCmdLn, {"ln", "symlink"}, 0, 0x011},
    {kCmdMv, {"mv", "move", "rename"}, 0, 0x005},
    {kCmdLmv, {"lmv", "lmove", "lrename"}, 0, 0x004},
    {kCmdCp, {"cp"}, 0, 0x005},
    {kCmdDetail, {"detail"}, 0, 0x001},
    {kCmdLdetail, {"ldetail"}, 0, 0x000},
    {kCmdHelp, {"help"}, 0, 0x200},
    {kCmdVersion, {"version"}, 0, 0x201},
    {kCmdType, {"ascii", "binary", "type"}, 0, 0x200},
    {kCmdError, {"error"}, 0, 0x200},
    {kCmdSu, {"su"}, 0, 0x201},
};

using Words = std::vector<std::string>;

bool StartsWithDash(const std::string& w) { return !w.empty() && w[0] == '-'; }

// "-xyz" letters against the allowed set; false on any other letter.
bool Letters(const std::string& word, const char* allowed, const uint32_t* bits, uint32_t& flags, bool strict)
{
    // Refuses a lone "-" and every "--word", which callers have to recognise beforehand.
    if (word.size() < 2 || word[1] == '-')
        return false;
    for (size_t i = 1; i < word.size(); i++) {
        const char* at = strchr(allowed, word[i]);
        if (!at) {
            // A strict caller gets false at the first unknown letter, with the flags of earlier
            // letters already set; otherwise the letter is passed over.
            if (strict)
                return false;
            continue;
        }
        // The position in allowed selects the bit, so both lists must keep the same order: for
        // "lad", "d" is at 2 and takes bits[2].
        flags |= bits[at - allowed];
    }
    return true;
}

void AddPaths(SftpCommand& c, const Words& w, size_t from)
{
    for (size_t i = from; i < w.size(); i++)
        c.paths.push_back(VString(w[i].c_str()));
}

void DefaultPath(SftpCommand& c, const char* path)
{
    c.paths.push_back(VString(path));
    // Lets later code tell a filled-in path from a typed one.
    c.flags |= kCmdFlagDefaultPath;
}

bool ParseTransfer(SftpCommand& c, const Words& w)
{
    // Times, permissions and overwriting are on by default; the options that clear bits switch
    // them off.
    c.flags = kXferPreserveTimes | kXferPreservePermissions | kXferOverwrite;
    bool lastIsDestination = false;
    size_t i = 1;
    struct Option {
        const char* word;
        uint32_t set, clear;
    };
    static const Option options[] = {
        {"-r", kCmdFlagRecursive, 0},
        {"-a", kXferAscii, 0},
        {"-b", kXferBinary, 0},
        {"--no-preserve-timestamps", 0, kXferPreserveTimes},
        {"--no-preserve-permissions", 0, kXferPreservePermissions},
        {"--fail-if-dest-not-dir", kXferDestMustBeFolder, 0},
        {"--skip-existing", 0, kXferOverwrite},
        {"--update-if-newer", kXferUpdateIfNewer, 0},
        {"--request-receipt", kXferRequestReceipt, kXferRequestSigned},
        {"--request-signed-receipt", kXferRequestReceipt | kXferRequestSigned, 0},
        {"--send-receipt", kXferSendReceipt, kXferSendSigned},
        {"--send-signed-receipt", kXferSendReceipt | kXferSendSigned, 0},
        {"--move", kXferMove, 0},
        {"--no-flock", kXferNoLock, 0},
    };
    for (; i < w.size() && StartsWithDash(w[i]); i++) {
        if (w[i] == "--last-file-is-destination") {
            lastIsDestination = true;
            continue;
        }
        const Option* found = nullptr;
        // Whole words are compared, case included, so "-ra" is not taken as "-r -a" and is refused
        // as unknown.
        for (const Option& o : options)
            if (w[i] == o.word)
                found = &o;
        if (!found)
            return false;
        // Clears before it sets, so the later of two related options wins:
        // "--request-signed-receipt --request-receipt" leaves a plain request.
        c.flags = (c.flags & ~found->clear) | found->set;
    }
    AddPaths(c, w, i);
    // Here the last typed path is the target, so at least one source must stand before it and no
    // default is added.
    if (lastIsDestination)
        return c.paths.size() >= 2;
    if (c.paths.empty())
        return false;
    // The destination is the last path in both forms: "get a b" yields "a", "b" and the added ".",
    // so "b" is a source.
    DefaultPath(c, ".");
    return true;
}

bool ParseLs(SftpCommand& c, const Words& w)
{
    static const uint32_t bits[] = {kLsLong, kLsAll, kLsDirectory};
    size_t i = 1;
    for (; i < w.size() && StartsWithDash(w[i]); i++) {
        if (w[i] == "--domain") {
            c.flags |= kLsDomain;
            continue;
        }
        if (!Letters(w[i], "lad", bits, c.flags, true))
            return false;
    }
    // Checked after the loop so that "--domain" may stand before or after "-l".
    if ((c.flags & kLsDomain) && !(c.flags & kLsLong))
        return false;
    AddPaths(c, w, i);
    if (c.paths.empty())
        DefaultPath(c, ".");
    return true;
}

bool ParseOpen(SftpCommand& c, const Words& w)
{
    if (w.size() != 2)
        return false;
    if (w[1] == "--local-filesystem") {
        c.flags |= kOpenLocalFileSystem;
        return true;
    }
    std::string target = w[1];
    // Splits at the last "@", so a user name may contain one: "a@b@host:2222" gives user "a@b",
    // host "host" and port 2222. With no "@" the current user's name is taken.
    size_t at = target.rfind('@');
    std::string host = at == std::string::npos ? target : target.substr(at + 1);
    c.name = at == std::string::npos ? GetCurrentUserName() : VString(target.substr(0, at).c_str());
    size_t colon = host.find(':');
    c.port = 22;
    if (colon != std::string::npos) {
        unsigned long port = 0;
        for (size_t k = colon + 1; k < host.size() && isdigit((unsigned char)host[k]); k++) {
            port = port * 10 + unsigned(host[k] - '0');
            // Tested after each digit, so the number can't overflow however long the text is: 6553
            // followed by 6 makes 65536 and is refused.
            if (port > 65535)
                return false;
        }
        c.port = uint16_t(port);
        host.resize(colon);
    }
    c.host = VString(host.c_str());
    return true;
}

bool ParseRule(SftpCommand& c, const Words& w)
{
    // Needs at least the command word, or the subtraction would wrap; the caller returns early
    // when there are no words.
    size_t n = w.size() - 1;
    switch (c.code) {
    case kCmdOpen:
    case kCmdLocalOpen:
        return ParseOpen(c, w);
    case kCmdClose: case kCmdLocalClose: case kCmdExit: case kCmdPwd: case kCmdLpwd: case kCmdHelp:
    case kCmdVersion:
        return n == 0;
    case kCmdType:
        // "ascii" and "binary" are commands of their own and take no argument.
        if (!strcasecmp(w[0].c_str(), "ascii") || !strcasecmp(w[0].c_str(), "binary")) {
            c.flags |= !strcasecmp(w[0].c_str(), "ascii") ? kTypeAscii : kTypeBinary;
            return n == 0;
        }
        // A bare "type" is valid and sets neither flag.
        if (n == 0)
            return true;
        if (n == 1 && (w[1] == "ascii" || w[1] == "binary")) {
            c.flags |= w[1] == "ascii" ? kTypeAscii : kTypeBinary;
            return true;
        }
        return false;
    case kCmdInclude:
        AddPaths(c, w, 1);
        return n == 1;
    case kCmdLs:
    case kCmdLls:
        return ParseLs(c, w);
    case kCmdCd:
    case kCmdLcd: {
        static const uint32_t bits[] = {kCdNewTemp, kCdTemp};
        size_t i = 1;
        // The result is ignored on purpose of the lenient mode: an unknown option is dropped and
        // does not become a path.
        for (; i < w.size() && StartsWithDash(w[i]); i++)
            Letters(w[i], "nt", bits, c.flags, false);
        AddPaths(c, w, i);
        // The temporary-folder forms take no path, so the "~" default must not be added for them.
        if (c.flags & (kCdNewTemp | kCdTemp))
            return c.paths.empty();
        if (c.paths.empty())
            DefaultPath(c, "~");
        return c.paths.size() == 1;
    }
    case kCmdRm:
    case kCmdLrm: {
        static const uint32_t bits[] = {kRmForce, kCmdFlagRecursive};
        size_t i = 1;
        for (; i < w.size() && StartsWithDash(w[i]); i++)
            if (!Letters(w[i], "fr", bits, c.flags, true))
                return false;
        AddPaths(c, w, i);
        return !c.paths.empty();
    }
    case kCmdRmdir: case kCmdLrmdir: case kCmdMkdir: case kCmdLmkdir: case kCmdDetail: case kCmdLdetail:
        AddPaths(c, w, 1);
        return !c.paths.empty();
    case kCmdGet:
    case kCmdPut:
        return ParseTransfer(c, w);
    case kCmdChown:
    case kCmdChgrp:
        // Needs the owner or group and at least one path.
        if (n < 2)
            return false;
        c.name = VString(w[1].c_str());
        AddPaths(c, w, 2);
        return true;
    case kCmdChmod: {
        // At most four digits, which also keeps the sum small.
        if (n < 2 || w[1].empty() || w[1].size() > 4)
            return false;
        uint32_t mode = 0;
        for (char ch : w[1]) {
            if (ch < '0' || ch > '7')
                return false;
            mode = mode * 8 + uint32_t(ch - '0');
        }
        // A fourth digit may only be a leading zero: "0755" gives 493 and passes, "1755" gives
        // 1005, above 511, and is refused.
        if (mode > 0777)
            return false;
        c.mode = mode;
        AddPaths(c, w, 2);
        return true;
    }
    case kCmdLn: {
        size_t i = 1;
        if (!strcasecmp(w[0].c_str(), "symlink"))
            c.flags |= kLnSymbolic;
        // Any dash word containing an "s" selects a symbolic link, "-s" and "--symbolic" alike;
        // other dash words are ignored.
        for (; i < w.size() && StartsWithDash(w[i]); i++)
            if (w[i].find('s') != std::string::npos)
                c.flags |= kLnSymbolic;
        AddPaths(c, w, i);
        return c.paths.size() == 2;
    }
    case kCmdMv: case kCmdLmv: case kCmdCp:
        AddPaths(c, w, 1);
        // Two or more, so several sources may precede the last path.
        return c.paths.size() >= 2;
    case kCmdError:
        if (n != 1)
            return false;
        if (w[1] == "continue")
            c.flags |= kErrorContinue;
        else if (w[1] == "exit")
            c.flags |= kErrorExit;
        else if (w[1] == "exit-all")
            c.flags |= kErrorExitAll;
        else
            return false;
        return true;
    case kCmdSu:
        if (n != 1)
            return false;
        c.name = VString(w[1].c_str());
        return true;
    }
    return false;
}

// "\" becomes "/", except before "\", "[", "?" or "*": that pair is an escape.
VString RewriteSeparators(const VString& path)
{
    std::string in(path.GetString()), out;
    for (size_t i = 0; i < in.size(); i++) {
        // Both characters are copied and the second is stepped over, so it can't start another
        // pair. "a\b" becomes "a/b", "a\*" stays as it is, and a backslash at the very end becomes
        // "/".
        if (in[i] == '\\' && i + 1 < in.size() && strchr("\\[?*", in[i + 1])) {
            out += in[i];
            out += in[++i];
        } else {
            out += in[i] == '\\' ? '/' : in[i];
        }
    }
    return VString(out.c_str());
}

}  // namespace

// A code out of range gets the first row, so the reference is valid for any input.
const SftpCommandRow& GetSftpCommandRow(uint32_t code) { return kRows[code < kCmdCount ? code : 0]; }

bool ParseSftpCommandLine(const VString& line, SftpCommand& command, bool stripQuotes)
{
    // Clears whatever a reused command object held, since the parsers add to flags and paths.
    command = SftpCommand();
    Words words;
    bool closed = Tokenize(std::string(line.GetString()), words, {" ", "\t"}, {"\"\""}, true, stripQuotes);
    if (words.empty())
        return closed;
    // Splits a "<" typed against its file name, so "<setup" becomes "<" and "setup" and meets the
    // one-argument rule of include.
    if (words[0] != "<" && strcasecmp(words[0].c_str(), "include") != 0 && words[0].size() > 1 &&
        words[0][0] == '<') {
        // The insertion comes first, because the next line overwrites the text it is taken from.
        words.insert(words.begin() + 1, words[0].substr(1));
        words[0] = "<";
    }
    bool known = false;
    for (const SftpCommandRow& row : kRows) {
        for (const char* word : row.words)
            if (word && !strcasecmp(word, words[0].c_str())) {
                command.code = row.code;
                known = true;
            }
        if (known)
            break;
    }
    if (!known)
        return false;
    bool valid = ParseRule(command, words);
    // Done after parsing, so options, user names and hosts keep their backslashes.
    for (VString& path : command.paths)
        path = RewriteSeparators(path);
    return valid && closed;
}
