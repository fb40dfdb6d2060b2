// The XML back end of the configuration store: the root key stands for a
// folder, each of its sub-keys for one XML file in it, and every key below
// that for a "key" element of the file.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Tarnwick version="3.0">
//   	<key name="Global">
//   		<dword name="Port">22</dword>
//   		<string name="Hostname">server one</string>
//   		<binary name="Colors">0a ff</binary>
//   		<array name="Hosts">
//   			<string>one</string>
//   		</array>
//   	</key>
//   </Tarnwick>
//
// Opening "file.xml/Global/Sub" from the root reads file.xml (a missing file
// gives a new document) and finds or appends the "key" elements below its
// root element. Every key of one file shares one document, which writes the
// file when the last of them is closed and something changed: the printed
// text goes to a temporary file beside it that is renamed over it while an
// exclusive fcntl record lock on bytes 0 to 3 of the old file is held, so a
// reader (which holds the lock shared) never meets half a file.
#pragma once

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>

#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "config/profile_store.h"
#include "foundation/base/unknown.h"
#include "foundation/files/vfile.h"
#include "foundation/text/vstring.h"

// Flag of the factory: written files leave out the values of the personal
// names (PersonalDataValueNames, ini_backend.h).
const uint8_t kXmlLeaveOutPersonalData = 1;

// "Error parsing XML file "%1": %2"
const uint32_t kErrorXmlParse = 0xE1040054u;
// "Incorrect Root Element "%1", expected "%2""
const uint32_t kErrorXmlRootElement = 0xE1040056u;
// "File size out of range."
const uint32_t kErrorXmlFileSize = 0xE104009Cu;
// "Elements are nested more than %1 levels deep."
const uint32_t kErrorXmlNesting = 0xE10400A2u;
// Deeper files are refused before they are parsed.
const int kXmlMaxNesting = 256;

// The root element of every file.
extern const char kXmlRootElementName[];   // "Tarnwick"

class VXmlFileStoreFactory : public VProfileStoreFactory {
public:
    VXmlFileStoreFactory(const VString& folder, uint8_t flags);
    VProfilePrivateStore* CreateStore() override;

    const VString& GetFolder() const { return m_folder; }
    uint8_t GetFlags() const { return m_flags; }

private:
    VString m_folder;
    uint8_t m_flags;
};

class VXmlFileStore : public VProfilePrivateStore {
public:
    VXmlFileStore(const VString& folder, uint8_t flags);
    VProfilePrivateKey* CreateRootKey(int flags) override;

private:
    VString m_folder;
    uint8_t m_flags;
};

class VXmlFileKey : public VProfilePrivateKey {
public:
    typedef rapidxml::xml_node<char> Element;
    class XmlDocument;
    class Iterator;

    // The root key on the folder; it reads nothing.
    VXmlFileKey(const VString& folder, bool leaveOutPersonalData, bool readOnly);
    ~VXmlFileKey() override;
    VXmlFileKey(const VXmlFileKey&) = delete;
    VXmlFileKey& operator=(const VXmlFileKey&) = delete;

    bool QueryDword(const char* name, DWORD& value) override;
    bool QueryString(const char* name, VString& value) override;
    bool QueryBinary(const char* name, void* buffer, uint32_t& size) override;
    bool QueryMultiString(const char* name, VStringArray& value) override;
    // A value of another kind under the same name stays.
    bool SetDword(const char* name, DWORD value) override;
    bool SetString(const char* name, const VString& value) override;
    bool SetBinary(const char* name, const void* data, uint32_t size) override;
    // The list moves to the end of its key.
    bool SetMultiString(const char* name, const VStringArray& value) override;
    // The first element of that name, of any kind.
    bool DeleteValue(const char* name) override;
    // At the root: the file or folder of that name.
    bool DeleteSubKey(const char* name) override;
    bool SubKeyExists(const char* name) override;
    bool IsWritable() override { return !m_readOnly; }
    VReportMessageParams* GetLastError() override { return &m_lastError; }
    void Flush() override {}
    void MergePersonalData(const char*) override {}
    // The permissions serve when a first-level key creates its file.
    VProfilePrivateKey* OpenSubKey(const char* name, const VFilePermissions* permissions,
                                   unsigned flags) override;
    VProfilePrivateKeyIterator* CreateIterator(bool values) override;

    const VString& GetPath() const { return m_path; }
    // Null at the root and when the file could not be read.
    Element* GetElement() const { return m_element; }
    // The file's document; null at the root.
    XmlDocument* GetDocument() const { return m_document; }

private:
    VXmlFileKey(const VString& path, bool leaveOutPersonalData, bool readOnly,
                XmlDocument* document, Element* element);
    Element* FindValue(const char* kind, const char* name);
    void StoreText(const char* kind, const char* name, const char* text, size_t length);

    VString m_path;
    bool m_leaveOutPersonalData;
    bool m_readOnly;
    VReportMessageParams m_lastError;
    VUnknownPointer<XmlDocument> m_document;
    Element* m_element;
};

// The document of one file, counted by the keys opened in it.
class VXmlFileKey::XmlDocument : public VUnknown<rapidxml::xml_document<char> > {
public:
    XmlDocument(const VString& path, bool leaveOutPersonalData, bool readOnly,
                const VFilePermissions* permissions);
    // Writes the file when the document changed and is not read-only.
    ~XmlDocument() override;

    // Reads and parses the file; a missing file gives a new document with
    // the declaration and the root element. False with the error set.
    bool Load(VReportMessageParams& error);
    Element* GetRootElement();
    void SetDirty() { m_dirty = true; }
    bool IsDirty() const { return m_dirty; }
    const VString& GetPath() const { return m_path; }

    // A copy of the text in the document's memory, NUL-terminated.
    char* AllocateText(const char* text, size_t length);
    // The printed document as it would be written.
    std::string Print();
    // False when the file could not be replaced; errno tells why.
    bool Write();

private:
    void BuildNew();

    VString m_path;
    std::unique_ptr<char[]> m_contents;
    bool m_leaveOutPersonalData;
    bool m_readOnly;
    bool m_dirty;
    std::unique_ptr<VFilePermissions> m_permissions;
};

class VXmlFileKey::Iterator : public VProfilePrivateKeyIterator {
public:
    // A null element walks nothing.
    Iterator(Element* element, bool values);
    bool NextName(VString& name) override;
    bool Next(VString& name, int& kind) override;

private:
    Element* m_element;
    Element* m_current;
    bool m_started;
    bool m_values;
};
