#include "config/xml_backend.h"

#include <rapidxml/rapidxml_print.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "config/config_file_lock.h"
#include "config/folder_utils.h"
#include "config/ini_backend.h"
#include "foundation/base/small_utils.h"
#include "foundation/files/directory.h"
#include "foundation/files/paths.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/text/vunicode_string.h"

const char kXmlRootElementName[] = "Tarnwick";

namespace {

typedef rapidxml::xml_node<char> Node;
typedef rapidxml::xml_attribute<char> Attribute;

const char kKeyElement[] = "key";
const char kDwordElement[] = "dword";
const char kStringElement[] = "string";
const char kBinaryElement[] = "binary";
const char kArrayElement[] = "array";
const char kNameAttribute[] = "name";

const int kNotAKind = -1;

int KindOf(const Node* node)
{
    if (node->type() != rapidxml::node_element)
        return kNotAKind;
    struct Entry {
        const char* name;
        int kind;
    };
    static const Entry kinds[] = {
        {kDwordElement, kProfileDword},       {kStringElement, kProfileString},
        {kBinaryElement, kProfileBinary},     {kArrayElement, kProfileMultiString},
        {kKeyElement, kProfileXmlSubKey},
    };
    for (const Entry& entry : kinds)
        if (node->name_size() == strlen(entry.name) &&
            memcmp(node->name(), entry.name, node->name_size()) == 0)
            return entry.kind;
    return kNotAKind;
}

// Locale text as the file holds it: UTF-8, or the bytes as they are when
// the locale cannot read them (the writer escapes what is not UTF-8).
std::string FileText(const char* text, size_t length)
{
    VString utf8 = LocaleToUtf8(text, length);
    if (utf8.IsEmpty() && length)
        return std::string(text, length);
    return std::string(utf8.GetString(), (size_t)utf8.GetLength());
}

std::string ToUtf8(const char* text)
{
    return FileText(text, strlen(text));
}

// The reverse: text that does not come back to the same file text through
// the locale is taken as the bytes it was written from.
VString FromUtf8(const char* text, size_t length)
{
    VUnicodeString wide;
    if (Utf8ToUnicode(text, length, wide)) {
        VString local(wide);
        if (FileText(local.GetString(), (size_t)local.GetLength()) == std::string(text, length))
            return local;
    }
    VString bytes;
    bytes.Append(text, (int)length);
    return bytes;
}

// The text directly inside an element. A parsed element keeps its text in
// data nodes; one written here has no children and holds its value.
std::string ElementText(const Node* node)
{
    if (!node->first_node())
        return std::string(node->value(), node->value_size());
    std::string text;
    for (const Node* child = node->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_data || child->type() == rapidxml::node_cdata)
            text.append(child->value(), child->value_size());
    return text;
}

// XML 1.0 cannot hold most C0 control characters, not even as character
// references, nor U+FFFE, U+FFFF or bytes that are not UTF-8, and readers
// turn a raw CR into LF (and, in an attribute, tabs and line feeds into
// spaces). A text holding any of them is written with encoding="escaped"
// (name-encoding="escaped" for its name), in which "\\" stands for a
// backslash and "\NNN" (three octal digits) for one such byte; every other
// text is written as it is, so files without such values read as before.
const char kEncodingAttribute[] = "encoding";
const char kNameEncodingAttribute[] = "name-encoding";
const char kEscapedEncoding[] = "escaped";

// The length of the UTF-8 character at `p` that XML can hold as it is; 0
// for a byte that must be escaped.
size_t XmlCharLength(const unsigned char* p, size_t left, bool attribute)
{
    unsigned char c = p[0];
    if (c < 0x80)
        return c >= 0x20 || (!attribute && (c == '\t' || c == '\n')) ? 1 : 0;
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (!length || length > left)
        return 0;
    uint32_t code = c & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF)
        return 0;
    return length;
}

bool NeedsEscapes(const char* text, size_t length, bool attribute)
{
    const unsigned char* p = (const unsigned char*)text;
    for (size_t i = 0; i < length;) {
        size_t n = XmlCharLength(p + i, length - i, attribute);
        if (!n)
            return true;
        i += n;
    }
    return false;
}

std::string Escape(const char* text, size_t length, bool attribute)
{
    const unsigned char* p = (const unsigned char*)text;
    std::string out;
    out.reserve(length + 8);
    for (size_t i = 0; i < length;) {
        size_t n = XmlCharLength(p + i, length - i, attribute);
        if (p[i] == '\\') {
            out += "\\\\";
            i++;
        } else if (!n) {
            out += '\\';
            out += char('0' + (p[i] >> 6));
            out += char('0' + ((p[i] >> 3) & 7));
            out += char('0' + (p[i] & 7));
            i++;
        } else {
            out.append(text + i, n);
            i += n;
        }
    }
    return out;
}

bool IsEscaped(const Node* node, const char* marker)
{
    const Attribute* attribute = node->first_attribute(marker);
    return attribute && attribute->value_size() == strlen(kEscapedEncoding) &&
           memcmp(attribute->value(), kEscapedEncoding, attribute->value_size()) == 0;
}

std::string Unescape(const std::string& text)
{
    VString escaped;
    escaped.Append(text.data(), (int)text.size());
    VString plain = UnescapeBackslashes(escaped);
    return std::string(plain.GetString(), (size_t)plain.GetLength());
}

// The text of a string element, its escapes undone.
std::string StringText(const Node* node)
{
    std::string text = ElementText(node);
    return IsEscaped(node, kEncodingAttribute) ? Unescape(text) : text;
}

// The element's name as the file text it stands for, its escapes undone.
std::string NameOf(const Node* node)
{
    const Attribute* attribute = node->first_attribute(kNameAttribute);
    if (!attribute)
        return std::string();
    std::string name(attribute->value(), attribute->value_size());
    return IsEscaped(node, kNameEncodingAttribute) ? Unescape(name) : name;
}

bool HasName(const Node* node, const std::string& name)
{
    return node->first_attribute(kNameAttribute) && NameOf(node) == name;
}

// Gives a new element its name, escaped when an attribute could not hold it.
void SetName(VXmlFileKey::XmlDocument& document, Node* element, const std::string& name)
{
    bool escaped = NeedsEscapes(name.data(), name.size(), true);
    std::string text = escaped ? Escape(name.data(), name.size(), true) : name;
    char* stored = document.AllocateText(text.data(), text.size());
    element->append_attribute(document.allocate_attribute(kNameAttribute, stored, 0, text.size()));
    if (escaped)
        element->append_attribute(document.allocate_attribute(kNameEncodingAttribute, kEscapedEncoding));
}

// Gives the element the text, escaped when XML could not hold it.
void SetElementText(VXmlFileKey::XmlDocument& document, Node* element, const char* text,
                    size_t length)
{
    element->remove_all_nodes();
    if (Attribute* old = element->first_attribute(kEncodingAttribute))
        element->remove_attribute(old);
    std::string escaped;
    if (NeedsEscapes(text, length, false)) {
        escaped = Escape(text, length, false);
        text = escaped.data();
        length = escaped.size();
        element->append_attribute(document.allocate_attribute(kEncodingAttribute, kEscapedEncoding));
    }
    element->value(document.AllocateText(text, length), length);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}


bool ParseDword(const std::string& text, DWORD& value)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        i++;
    uint64_t number = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
        number = number * 10 + (uint64_t)(text[i] - '0');
        if (number > 0xFFFFFFFFu)
            return false;
    }
    while (i < text.size() && IsBlank(text[i]))
        i++;
    if (!digits || i != text.size())
        return false;
    value = (DWORD)number;
    return true;
}

// Pairs of hexadecimal digits, blanks between them.
bool ParseHexPairs(const std::string& text, std::vector<unsigned char>& bytes)
{
    for (size_t i = 0; i < text.size();) {
        if (IsBlank(text[i])) {
            i++;
            continue;
        }
        int high = HexDigit(text[i]);
        int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0)
            return false;
        bytes.push_back((unsigned char)(high << 4 | low));
        i += 2;
    }
    return !bytes.empty();
}

std::string HexPairs(const unsigned char* data, uint32_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 3);
    for (uint32_t i = 0; i < size; i++) {
        if (i)
            text += ' ';
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

// Removes the personal values from the element and the keys below it.
void RemovePersonalValues(Node* element)
{
    Node* child = element->first_node();
    while (child) {
        Node* next = child->next_sibling();
        int kind = KindOf(child);
        if (kind == kProfileXmlSubKey) {
            RemovePersonalValues(child);
        } else if (kind != kNotAKind) {
            if (child->first_attribute(kNameAttribute) && FindPersonalDataValueName(NameOf(child).c_str()) >= 0)
                element->remove_node(child);
        }
        child = next;
    }
}

typedef rapidxml::internal::lookup_tables<0> CharTables;

bool IsXmlSpace(char c)
{
    return CharTables::lookup_whitespace[(unsigned char)c] != 0;
}

const char* SkipXmlSpace(const char* p)
{
    while (IsXmlSpace(*p))
        ++p;
    return p;
}

const char* SkipTable(const char* p, const unsigned char* table)
{
    while (table[(unsigned char)*p])
        ++p;
    return p;
}

// Whether the elements of a document nest deeper than the limit. The parser
// recurses once per level, so a hostile file could exhaust the stack; this
// walks the text the way the parser reads it, without recursion, and stops
// where the parser would refuse the text (the parser then reports that).
bool NestsDeeperThan(const char* p, int limit)
{
    int depth = 0;
    while ((p = strchr(p, '<')) != nullptr) {
        if (p[1] == '/') {
            if (depth == 0)
                return false;
            p = SkipXmlSpace(SkipTable(p + 2, CharTables::lookup_node_name));
            if (*p != '>')
                return false;
            --depth;
            ++p;
        } else if (p[1] == '?') {
            if (!(p = strstr(p + 2, "?>")))
                return false;
            p += 2;
        } else if (p[1] == '!') {
            if (p[2] == '-' && p[3] == '-') {
                if (!(p = strstr(p + 4, "-->")))
                    return false;
                p += 3;
            } else if (strncmp(p + 2, "[CDATA[", 7) == 0) {
                if (!(p = strstr(p + 9, "]]>")))
                    return false;
                p += 3;
            } else if (strncmp(p + 2, "DOCTYPE", 7) == 0 && IsXmlSpace(p[9])) {
                for (p += 10; *p != '>'; ++p) {
                    if (!*p)
                        return false;
                    if (*p == '[')
                        for (int brackets = 1; brackets; ++p) {
                            if (!p[1])
                                return false;
                            brackets += p[1] == '[' ? 1 : p[1] == ']' ? -1 : 0;
                        }
                }
                ++p;
            } else {
                if (!(p = strchr(p + 2, '>')))
                    return false;
                ++p;
            }
        } else {
            const char* name = p + 1;
            p = SkipTable(name, CharTables::lookup_node_name);
            if (p == name)
                return false;
            p = SkipXmlSpace(p);
            while (CharTables::lookup_attribute_name[(unsigned char)*p]) {
                p = SkipXmlSpace(SkipTable(p, CharTables::lookup_attribute_name));
                if (*p != '=')
                    return false;
                p = SkipXmlSpace(p + 1);
                char quote = *p;
                if (quote != '"' && quote != '\'')
                    return false;
                if (!(p = strchr(p + 1, quote)))
                    return false;
                p = SkipXmlSpace(p + 1);
            }
            if (*p == '>') {
                if (++depth > limit)
                    return true;
                ++p;
            } else if (p[0] == '/' && p[1] == '>') {
                if (depth + 1 > limit)
                    return true;
                p += 2;
            } else {
                return false;
            }
        }
    }
    return false;
}

void SetLoadError(VReportMessageParams& error, const VString& path, const VString& cause)
{
    error.Reset(kErrorXmlParse);
    error.AddArgument(path.GetString());
    error.AddArgument(cause.GetString());
}

// Opens the file under the lock the INI files share. False with errno when
// the file cannot be opened or locked.
bool OpenLocked(VFile& file, const VString& path, bool exclusive)
{
    bool locked = false;
    if (!OpenConfigFileLocked(file, path, exclusive, locked))
        return false;
    if (!locked) {
        int error = errno;
        file.Close();
        errno = error;
        return false;
    }
    return true;
}

void Unlock(VFile& file)
{
    UnlockConfigFile(file, true);
}

bool WriteAll(VFile& file, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        unsigned chunk = (unsigned)std::min<size_t>(text.size() - done, 1u << 20);
        int written = 0;
        if (!file.Write(text.data() + done, chunk, &written))
            return false;
        if (written <= 0) {
            errno = EIO;
            return false;
        }
        done += (size_t)written;
    }
    return true;
}

}  // namespace

// Factory and store.

VXmlFileStoreFactory::VXmlFileStoreFactory(const VString& folder, uint8_t flags)
    : m_folder(folder), m_flags(flags)
{
}

VProfilePrivateStore* VXmlFileStoreFactory::CreateStore()
{
    return new VXmlFileStore(m_folder, m_flags);
}

VXmlFileStore::VXmlFileStore(const VString& folder, uint8_t flags) : m_folder(folder), m_flags(flags) {}

VProfilePrivateKey* VXmlFileStore::CreateRootKey(int flags)
{
    return new VXmlFileKey(m_folder, (m_flags & kXmlLeaveOutPersonalData) != 0, flags != 0);
}

// Document.

VXmlFileKey::XmlDocument::XmlDocument(const VString& path, bool leaveOutPersonalData, bool readOnly,
                                      const VFilePermissions* permissions)
    : m_path(path), m_leaveOutPersonalData(leaveOutPersonalData), m_readOnly(readOnly), m_dirty(false)
{
    if (permissions)
        m_permissions.reset(new VFilePermissions(*permissions));
}

VXmlFileKey::XmlDocument::~XmlDocument()
{
    // The release that ends the document has no result to tell a failure.
    Write();
}

void VXmlFileKey::XmlDocument::BuildNew()
{
    remove_all_nodes();
    Node* declaration = allocate_node(rapidxml::node_declaration);
    declaration->append_attribute(allocate_attribute("version", "1.0"));
    declaration->append_attribute(allocate_attribute("encoding", "UTF-8"));
    append_node(declaration);
    Node* root = allocate_node(rapidxml::node_element, kXmlRootElementName);
    root->append_attribute(allocate_attribute("version", "3.0"));
    append_node(root);
}

bool VXmlFileKey::XmlDocument::Load(VReportMessageParams& error)
{
    VFile file;
    file.SetShareMode(kConfigFileShareAll);
    if (!OpenLocked(file, m_path, false)) {
        int code = errno;
        if (code == ENOENT) {
            BuildNew();
            return true;
        }
        SetLoadError(error, m_path, GetSystemErrorText(code));
        return false;
    }

    int64_t size = file.GetSize();
    if (size < 0) {
        int code = errno ? errno : EIO;
        Unlock(file);
        SetLoadError(error, m_path, GetSystemErrorText(code));
        return false;
    }
    if ((uint64_t)size >= (uint64_t)1 << 32) {
        Unlock(file);
        VReportMessageParams cause(kErrorXmlFileSize);
        SetLoadError(error, m_path, cause.GetTextNoNewline());
        return false;
    }
    m_contents.reset(new char[(size_t)size + 1]);
    int64_t done = 0;
    while (done < size) {
        int read = 0;
        unsigned chunk = (unsigned)std::min<int64_t>(size - done, 1 << 20);
        if (!file.Read(m_contents.get() + done, chunk, &read) || read == 0) {
            int code = read == 0 && errno == 0 ? EIO : errno;
            Unlock(file);
            SetLoadError(error, m_path, GetSystemErrorText(code ? code : EIO));
            return false;
        }
        done += read;
    }
    m_contents[(size_t)size] = 0;
    Unlock(file);

    char* text = m_contents.get();
    if (size >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        text += 3;
    if (NestsDeeperThan(text, kXmlMaxNesting)) {
        VReportMessageParams cause(kErrorXmlNesting);
        cause.AddArgument(std::to_string(kXmlMaxNesting).c_str());
        SetLoadError(error, m_path, cause.GetTextNoNewline());
        return false;
    }
    try {
        parse<0>(text);
    } catch (const rapidxml::parse_error& e) {
        remove_all_nodes();
        SetLoadError(error, m_path, VString(e.what()));
        return false;
    }

    Node* root = first_node();
    if (!root || root->type() != rapidxml::node_element ||
        root->name_size() != strlen(kXmlRootElementName) ||
        memcmp(root->name(), kXmlRootElementName, root->name_size()) != 0) {
        VReportMessageParams cause(kErrorXmlRootElement);
        cause.AddArgument(root ? FromUtf8(root->name(), root->name_size()).GetString() : "");
        cause.AddArgument(kXmlRootElementName);
        SetLoadError(error, m_path, cause.GetTextNoNewline());
        remove_all_nodes();
        return false;
    }
    return true;
}

VXmlFileKey::Element* VXmlFileKey::XmlDocument::GetRootElement()
{
    for (Node* node = first_node(); node; node = node->next_sibling())
        if (node->type() == rapidxml::node_element)
            return node;
    return nullptr;
}

char* VXmlFileKey::XmlDocument::AllocateText(const char* text, size_t length)
{
    char* copy = allocate_string(nullptr, length + 1);
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

std::string VXmlFileKey::XmlDocument::Print()
{
    std::string text;
    if (!m_leaveOutPersonalData) {
        rapidxml::print(std::back_inserter(text), *static_cast<rapidxml::xml_document<char>*>(this), 0);
        return text;
    }
    // The copy shares the texts; the document in memory keeps every value.
    rapidxml::xml_document<char> copy;
    for (Node* node = first_node(); node; node = node->next_sibling())
        copy.append_node(copy.clone_node(node));
    for (Node* node = copy.first_node(); node; node = node->next_sibling())
        if (node->type() == rapidxml::node_element) {
            RemovePersonalValues(node);
            break;
        }
    rapidxml::print(std::back_inserter(text), copy, 0);
    return text;
}

bool VXmlFileKey::XmlDocument::Write()
{
    if (!m_dirty || m_readOnly)
        return true;
    std::string text = Print();

    VFile lock;
    lock.SetShareMode(kConfigFileShareAll);
    lock.SetPermissions(m_permissions ? *m_permissions : VFilePermissions(0600));
    if (!OpenLocked(lock, m_path, true)) {
        int first = errno;
        VFilePermissions folders(0700);
        if (!CreateDirectoryTree(GetParentFolder(m_path), &folders)) {
            errno = first;   // what stopped the open tells more than the folder
            return false;
        }
        if (!OpenLocked(lock, m_path, true))
            return false;
    }

    // The new text goes to a file beside the old one, which keeps its mode.
    struct stat status;
    mode_t mode = m_permissions ? (mode_t)m_permissions->GetMode() : 0600;
    if (!m_permissions && lock.GetStatus(status))
        mode = status.st_mode & 07777;
    VString folder, name;
    SplitPathToFolderAndName(m_path, folder, name);
    if (folder.IsEmpty())
        folder = ".";
    RemoveStaleTemporaryFiles(folder, name);
    VFile temp;
    temp.SetShareMode(kConfigFileShareAll);
    temp.SetPermissions(VFilePermissions((int32_t)mode));
    VString tempPath;
    bool ok = temp.CreateTempFile(folder.GetString(), (name + ".").GetString(), 0, tempPath);
    int error = errno;
    if (ok) {
        ok = fchmod(temp.GetDescriptor(), mode) == 0 && WriteAll(temp, text) &&
             fsync(temp.GetDescriptor()) == 0;
        if (ok && m_permissions &&
            (m_permissions->GetOwner() != (uid_t)-1 || m_permissions->GetGroup() != (gid_t)-1))
            ok = fchown(temp.GetDescriptor(), m_permissions->GetOwner(), m_permissions->GetGroup()) == 0;
        error = errno;
        temp.Close();
        if (ok) {
            ok = RenameFile(tempPath.GetString(), m_path.GetString());
            error = errno;
        }
        if (!ok)
            DeleteFile(tempPath.GetString());
    }
    Unlock(lock);
    if (ok)
        m_dirty = false;
    errno = error;
    return ok;
}

// Keys.

VXmlFileKey::VXmlFileKey(const VString& folder, bool leaveOutPersonalData, bool readOnly)
    : m_path(folder), m_leaveOutPersonalData(leaveOutPersonalData), m_readOnly(readOnly),
      m_document(nullptr), m_element(nullptr)
{
}

VXmlFileKey::VXmlFileKey(const VString& path, bool leaveOutPersonalData, bool readOnly,
                         XmlDocument* document, Element* element)
    : m_path(path), m_leaveOutPersonalData(leaveOutPersonalData), m_readOnly(readOnly),
      m_document(document), m_element(element)
{
}

VXmlFileKey::~VXmlFileKey() {}

VXmlFileKey::Element* VXmlFileKey::FindValue(const char* kind, const char* name)
{
    if (!m_element)
        return nullptr;
    std::string utf8 = ToUtf8(name);
    for (Node* child = m_element->first_node(kind); child; child = child->next_sibling(kind))
        if (HasName(child, utf8))
            return child;
    return nullptr;
}

bool VXmlFileKey::QueryDword(const char* name, DWORD& value)
{
    Element* element = FindValue(kDwordElement, name);
    return element && ParseDword(ElementText(element), value);
}

bool VXmlFileKey::QueryString(const char* name, VString& value)
{
    Element* element = FindValue(kStringElement, name);
    if (!element)
        return false;
    std::string text = StringText(element);
    value = FromUtf8(text.data(), text.size());
    return true;
}

bool VXmlFileKey::QueryBinary(const char* name, void* buffer, uint32_t& size)
{
    Element* element = FindValue(kBinaryElement, name);
    if (!element)
        return false;
    std::string text = ElementText(element);
    if (text.empty()) {
        size = 0;
        return true;
    }
    std::vector<unsigned char> bytes;
    if (!ParseHexPairs(text, bytes))
        return false;
    if (buffer && size) {
        // A short buffer stays as it was.
        if (bytes.size() > size)
            return false;
        memcpy(buffer, bytes.data(), bytes.size());
    }
    size = (uint32_t)bytes.size();
    return true;
}

bool VXmlFileKey::QueryMultiString(const char* name, VStringArray& value)
{
    Element* element = FindValue(kArrayElement, name);
    if (!element)
        return false;
    value.RemoveAll();
    for (Node* item = element->first_node(kStringElement); item; item = item->next_sibling(kStringElement)) {
        std::string text = StringText(item);
        value.Add(FromUtf8(text.data(), text.size()));
    }
    return true;
}

void VXmlFileKey::StoreText(const char* kind, const char* name, const char* text, size_t length)
{
    Element* element = FindValue(kind, name);
    if (!element) {
        element = m_document->allocate_node(rapidxml::node_element, kind);
        SetName(*m_document, element, ToUtf8(name));
        m_element->append_node(element);
    }
    // The parsed text lives in data nodes, which the printer prefers; they go.
    SetElementText(*m_document, element, text, length);
    m_document->SetDirty();
}

bool VXmlFileKey::SetDword(const char* name, DWORD value)
{
    if (!m_element)
        return false;
    char text[16];
    snprintf(text, sizeof text, "%u", (unsigned)value);
    StoreText(kDwordElement, name, text, strlen(text));
    return true;
}

bool VXmlFileKey::SetString(const char* name, const VString& value)
{
    if (!m_element)
        return false;
    std::string text = FileText(value.GetString(), (size_t)value.GetLength());
    StoreText(kStringElement, name, text.data(), text.size());
    return true;
}

bool VXmlFileKey::SetBinary(const char* name, const void* data, uint32_t size)
{
    if (!m_element)
        return false;
    std::string text = HexPairs(static_cast<const unsigned char*>(data), data ? size : 0);
    StoreText(kBinaryElement, name, text.data(), text.size());
    return true;
}

bool VXmlFileKey::SetMultiString(const char* name, const VStringArray& value)
{
    if (!m_element)
        return false;
    if (Element* old = FindValue(kArrayElement, name))
        m_element->remove_node(old);
    Element* array = m_document->allocate_node(rapidxml::node_element, kArrayElement);
    SetName(*m_document, array, ToUtf8(name));
    for (unsigned i = 0; i < value.GetCount(); i++) {
        std::string text = FileText(value[i].GetString(), (size_t)value[i].GetLength());
        Element* item = m_document->allocate_node(rapidxml::node_element, kStringElement);
        SetElementText(*m_document, item, text.data(), text.size());
        array->append_node(item);
    }
    m_element->append_node(array);
    m_document->SetDirty();
    return true;
}

bool VXmlFileKey::DeleteValue(const char* name)
{
    if (!m_element)
        return false;
    std::string utf8 = ToUtf8(name);
    for (Node* child = m_element->first_node(); child; child = child->next_sibling())
        if (KindOf(child) != kNotAKind && HasName(child, utf8)) {
            m_element->remove_node(child);
            m_document->SetDirty();
            return true;
        }
    return false;
}

bool VXmlFileKey::DeleteSubKey(const char* name)
{
    if (m_document) {
        Element* key = FindValue(kKeyElement, name);
        if (!key)
            return false;
        m_element->remove_node(key);
        m_document->SetDirty();
        return true;
    }
    VString path = CombinePath(m_path, VString(name));
    struct stat status;
    if (lstat(path.GetString(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
        return RemoveDirectoryTree(path) || errno == ENOENT;
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
        return false;
    return DeleteFile(path.GetString()) || errno == ENOENT;
}

bool VXmlFileKey::SubKeyExists(const char* name)
{
    if (m_document)
        return FindValue(kKeyElement, name) != nullptr;
    VPathStatus status(CombinePath(m_path, VString(name)).GetString());
    return status.IsDirectory() || status.IsRegularFile();
}

namespace {

// The name's components, split at "/" and "\"; empty ones are skipped.
std::vector<std::string> SplitKeyPath(const char* name)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = name;; p++) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
            if (!*p)
                break;
        } else {
            part += *p;
        }
    }
    return parts;
}

// The child "key" of that (UTF-8) name, appended when missing.
Node* FindOrAppendKey(VXmlFileKey::XmlDocument& document, Node* element, const std::string& name)
{
    for (Node* child = element->first_node(kKeyElement); child; child = child->next_sibling(kKeyElement))
        if (HasName(child, name))
            return child;
    Node* key = document.allocate_node(rapidxml::node_element, kKeyElement);
    SetName(document, key, name);
    element->append_node(key);
    return key;
}

}  // namespace

VProfilePrivateKey* VXmlFileKey::OpenSubKey(const char* name, const VFilePermissions* permissions,
                                            unsigned /*flags*/)
{
    if (m_document) {
        m_document->AddRef();
        VXmlFileKey* key =
            new VXmlFileKey(m_path, m_leaveOutPersonalData, m_readOnly, m_document, nullptr);
        if (m_element)
            key->m_element = FindOrAppendKey(*m_document, m_element, ToUtf8(name));
        else
            key->m_lastError = m_lastError;
        return key;
    }

    // From the root: the first component names the file.
    const char* end = name + strcspn(name, "/\\");
    VString path = CombinePath(m_path, VString(name, (int)(end - name), kStringNormal));
    XmlDocument* document = new XmlDocument(path, m_leaveOutPersonalData, m_readOnly, permissions);
    VXmlFileKey* key = new VXmlFileKey(path, m_leaveOutPersonalData, m_readOnly, document, nullptr);
    if (!document->Load(key->m_lastError))
        return key;
    Element* element = document->GetRootElement();
    for (const std::string& part : SplitKeyPath(end))
        element = FindOrAppendKey(*document, element, ToUtf8(part.c_str()));
    key->m_element = element;
    return key;
}

VProfilePrivateKeyIterator* VXmlFileKey::CreateIterator(bool values)
{
    return new Iterator(m_element, values);
}

// Iterator.

VXmlFileKey::Iterator::Iterator(Element* element, bool values)
    : m_element(element), m_current(nullptr), m_started(false), m_values(values)
{
}

bool VXmlFileKey::Iterator::NextName(VString& name)
{
    int kind = 0;
    return Next(name, kind);
}

bool VXmlFileKey::Iterator::Next(VString& name, int& kind)
{
    if (!m_element)
        return false;
    for (;;) {
        m_current = m_started ? (m_current ? m_current->next_sibling() : nullptr) : m_element->first_node();
        m_started = true;
        if (!m_current)
            return false;
        int found = KindOf(m_current);
        if (found == kNotAKind || (found == kProfileXmlSubKey) == m_values)
            continue;
        if (!m_current->first_attribute(kNameAttribute))
            continue;
        std::string text = NameOf(m_current);
        name = FromUtf8(text.data(), text.size());
        kind = found;
        return true;
    }
}
