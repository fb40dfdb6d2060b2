// The logic of the "SSH Host Keys" page, free of widgets: the rows of the
// host-key database in the page's folder, viewing, importing, exporting and
// deleting keys. Each operation opens the database on the current folder
// and releases it; the index is only ever read and written through it.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

class IGlobalHostKeyConfig;
class QWidget;

namespace SSH2 {

class IHostKeyDatabase;
class PublicKey;

// What identifies a database entry; each row owns one.
struct HostKeyListEntry {
    VString host;
    VString address;
    uint16_t port = 0;  // 0 is any port
    bool isSSH1 = false;
};

class HostKeysPageBase {
public:
    explicit HostKeysPageBase(IGlobalHostKeyConfig* config);

    // The rows of the database; false after an error it showed.
    bool LoadHostKeys();
    // Loads the entries matching `entry` and makes the exact one current.
    static bool FindEntry(IHostKeyDatabase* database, const HostKeyListEntry& entry);
    void ViewKey(const HostKeyListEntry& entry);
    // Asks for a file and its host; `row` is the new row.
    bool ImportKey(int& row);
    // The selected rows' key files into `target`.
    void ExportKeys(const VString& target);
    // Deletes the entries in turn in one change of the database, stopping
    // at the first that is not found or not deleted (false, the error in the
    // last error); `removed` is the number deleted before it.
    bool DeleteKeys(const std::vector<const HostKeyListEntry*>& entries, int& removed);
    // The two column texts of an entry.
    static void MakeListEntry(const HostKeyListEntry& entry, QString& hostText, QString& portText);

    const VString& GetFolder() const { return m_folder; }
    void SetFolder(const VString& folder) { m_folder = folder; }
    VReportMessageParams& GetLastError() { return m_lastError; }

protected:
    virtual int AddListItem(const HostKeyListEntry& entry) = 0;
    virtual void ClearList() = 0;
    // Cursor -1 starts a walk over a copy of the selection; each call takes
    // the next selected row. -1 when none is left.
    virtual int NextSelectedEntry(int cursor, HostKeyListEntry** entry, QString& displayText) = 0;
    virtual QWidget* GetWindow() = 0;
    // Whether the public key is a certificate; none of this system's
    // readers makes one.
    virtual bool IsCertificateKey(PublicKey* key);

    VReportMessageParams m_lastError;
    IGlobalHostKeyConfig* m_config;
    VString m_folder;

private:
    // Yes to the questions before a key is added.
    bool ConfirmImport(PublicKey* key, const VString& path);
};

}  // namespace SSH2
