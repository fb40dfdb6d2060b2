// What an interrupted upload or download needs to carry on, kept by its
// session and written to "__restartparams__.txt" files in the configuration
// folder. The text form is the serial buffer's ("x" + hex), version 7;
// versions 1 to 6 are read as well.
#pragma once

#include <cstdint>

#include "engine/records/file_attributes.h"
#include "engine/records/serial_buffer.h"
#include "foundation/text/vstring.h"

class TransferRestartParameters {
public:
    static const int32_t kVersion = 7;

    TransferRestartParameters();
    TransferRestartParameters(const TransferRestartParameters& other);
    TransferRestartParameters& operator=(const TransferRestartParameters& other);
    // Parses the text.
    TransferRestartParameters& operator=(const char* text);
    virtual ~TransferRestartParameters();

    bool IsEmpty() const { return m_empty; }

    // The fields set by a transfer that stops unfinished (record fields 4 to
    // 23, 28 and 29).
    struct Values {
        int32_t move = -1;
        int32_t direction = 0;
        int32_t operationKind = 0;
        VString optionText;
        bool optionFlag = false;
        bool temporaryName = false;
        VString temporarySuffix;
        int32_t currentLevel = 0;
        int32_t undefinedTypeChoice = -1;
        int32_t existingFileAction = -1;
        int32_t transferMode = -1;
        int32_t automaticModeSetting = -1;
        int32_t currentFileType = -1;
        int32_t currentFileAction = -1;
        uint64_t currentOffset = 0;
        uint64_t totalBytes = 0;
        uint64_t bytesDone = 0;
        uint32_t filesStarted = 0;
        uint32_t totalFiles = 0;
        uint32_t summaryCount = 0;
        bool usePgp = false;
        VString pgpCommand;   // stored (encrypted) form only
    };

    void Set(const Values& values, const FileSystemObject* destination, int32_t itemKind, const SerialBuffer& items,
             const SerialBuffer& spare1, const SerialBuffer& spare2);
    void Clear();
    // Clear, then delete the record's file; whether that worked.
    bool Discard();

    void Serialize(VString* out) const;
    // False, leaving the record empty, for a text that does not parse.
    bool Parse(const char* text);
    void ReadFile(const char* path, uint32_t size);
    uint32_t WriteFile(const char* path);
    void SetFilePath(const char* path) { m_filePath = path ? path : ""; }
    const VString& GetFilePath() const { return m_filePath; }

    // The reader of the item or destination kind; null for kinds without one.
    EntryReader GetItemListReader() const;
    EntryReader GetDestinationReader() const;
    VString GetSourceText() const;
    VString GetDestinationText() const;

    const Values& GetValues() const { return m_values; }
    int32_t GetVersionRead() const { return m_version; }
    int32_t GetItemKind() const { return m_itemKind; }
    int32_t GetDestinationKind() const { return m_destinationKind; }
    const SerialBuffer& GetDestination() const { return m_destination; }
    const SerialBuffer& GetItemList() const { return m_itemList; }
    const SerialBuffer& GetSpare1() const { return m_spare1; }
    const SerialBuffer& GetSpare2() const { return m_spare2; }

private:
    static EntryReader ReaderForKind(int32_t kind);

    bool m_empty;
    int32_t m_version;
    int32_t m_itemKind;
    int32_t m_destinationKind;
    VString m_filePath;
    Values m_values;
    SerialBuffer m_destination;
    SerialBuffer m_itemList;
    SerialBuffer m_spare1;
    SerialBuffer m_spare2;
};
