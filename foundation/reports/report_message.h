// Report messages: a message code, its insert arguments and a topic; the
// text is formatted from the message table (or the C library, for an errno
// value) on the first request and kept.
//
//   VReportMessageParams error(0xE1040049);   // "Unable to open log file ..."
//   error.AddArgument(path);
//   error.AddArgument(reason);
//   ReportMessage(kTopic, error);             // report_router.h
//
// A record is used by one thread at a time; records that cross threads are
// copied or handed over with a reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/reports/message_table.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

// Formats with the code's text from the own module, to show where an error
// was raised: "%1\n\nError occurred in file %2 on line %3.\n".
const uint32_t kErrorLocationCode = 0xE11000FF;

class IReportMessageParams : public IUnknown {
public:
    // A fresh record for `code` with the own module; the topic stays.
    virtual void Reset(uint32_t code) = 0;
    // Assignment from another VReportMessageParams; anything else is ignored.
    virtual void CopyFrom(IReportMessageParams* other) = 0;
    virtual uint32_t GetCode() = 0;
    virtual void SetCode(uint32_t code) = 0;
    virtual int32_t GetTopic() = 0;
    virtual void SetTopic(int32_t topic) = 0;
    virtual uint32_t GetExtra() = 0;
    virtual void SetExtra(uint32_t value) = 0;
    // Appends the next insert; null appends an empty one. Its control
    // characters, line breaks included, are escaped when the text is
    // formatted: an insert may come from a server, and its bytes must not
    // forge a line or drive a terminal where the text is shown.
    virtual void AddArgument(const char* text) = 0;
    // An insert that is the text of another record (escaped when that one
    // was formatted) or a text of the program's own: its lines are kept.
    virtual void AddTextArgument(const char* text) = 0;
    // Converted to the locale's encoding.
    virtual void AddArgumentWide(const wchar_t* text) = 0;
    // The value formatted with a one-insert format such as "%1!08x!".
    virtual void AddFormattedArgument(const char* format, uint32_t value) = 0;
    virtual MessageModule* GetModule() = 0;
    // The text operations return the stored text, valid until it is dropped.
    virtual const char* GetText() = 0;
    // These two shorten the stored text for good.
    virtual const char* GetTextNoNewline() = 0;
    virtual const char* GetOneLineText() = 0;
    virtual const char* GetOneLineTextTrimmed() = 0;
    // The text inside the location code's text when a source file is known.
    virtual const char* GetTextWithLocation(uint32_t locationCode) = 0;
    virtual uint32_t GetTextLength() = 0;
    virtual const VArray<VString>& GetArguments() = 0;
};

// Answered by VReportMessageParams itself, for CopyFrom.
extern const IID IID_VReportMessageParams;

class VReportMessageParams : public VUnknown<IReportMessageParams> {
public:
    VReportMessageParams();
    explicit VReportMessageParams(uint32_t code, MessageModule* module = GetOwnMessageModule());
    // Keeps the part of `file` after its last backslash; `file` must outlive
    // the record (a literal).
    VReportMessageParams(uint32_t code, const char* file, int32_t line,
                         MessageModule* module = GetOwnMessageModule());
    // Copies everything but the stored text.
    VReportMessageParams(const VReportMessageParams& other);
    // Copies everything but the stored text and the topic.
    VReportMessageParams& operator=(const VReportMessageParams& other);
    ~VReportMessageParams() override;

    // Answers IID_VReportMessageParams.
    uint32_t QueryInterface(const IID& iid, void** out) override;
    void Reset(uint32_t code) override;
    void CopyFrom(IReportMessageParams* other) override;
    uint32_t GetCode() override { return m_code; }
    void SetCode(uint32_t code) override { m_code = code; }
    int32_t GetTopic() override { return m_topic; }
    void SetTopic(int32_t topic) override { m_topic = topic; }
    uint32_t GetExtra() override { return m_extra; }
    void SetExtra(uint32_t value) override { m_extra = value; }
    void AddArgument(const char* text) override;
    void AddTextArgument(const char* text) override;
    void AddArgumentWide(const wchar_t* text) override;
    void AddFormattedArgument(const char* format, uint32_t value) override;
    MessageModule* GetModule() override { return m_module; }
    const char* GetText() override;
    const char* GetTextNoNewline() override;
    const char* GetOneLineText() override;
    const char* GetOneLineTextTrimmed() override;
    const char* GetTextWithLocation(uint32_t locationCode) override;
    uint32_t GetTextLength() override;
    const VArray<VString>& GetArguments() override { return m_arguments; }

    bool IsCode(uint32_t code) const { return m_code == code; }
    bool IsNotCode(uint32_t code) const { return m_code != code; }
    void SetModule(MessageModule* module) { m_module = module; }
    void AddFormattedArgument64(const char* format, uint64_t value);
    // The text itself, shared rather than copied.
    void AddSharedArgument(const VString& text) { Add(text, false); }
    void AddPointerArgument(const void* pointer);

    // Formats the code's text with the arguments and stores it; false when
    // there is no text. Too few arguments store it with inserts unexpanded.
    bool FormatText(uint32_t flags, MessageModule* module);
    // The stored text, formatting it first when there is none.
    const char* GetTextWithFlags(uint32_t flags);

    const char* GetSourceFile() const { return m_sourceFile; }
    int32_t GetSourceLine() const { return m_sourceLine; }

private:
    void Add(const VString& argument, bool keepsLines);
    void DropText();
    void StoreText(char* text, uint32_t length);

    int32_t m_topic;
    VArray<VString> m_arguments;
    std::vector<bool> m_keepsLines;   // per argument: added with AddTextArgument; none past the last such
    uint32_t m_code;
    MessageModule* m_module;
    char* m_text;
    uint32_t m_textLength;
    const char* m_sourceFile;
    int32_t m_sourceLine;
    uint32_t m_extra;
    std::string m_locationText;
};

// A record's one-line text without its final blank, for labels and lists.
std::string GetMessageText(uint32_t code);

// A record for an errno value (or any code) with the own module.
VReportMessageParams MakeReportMessage(uint32_t code);

// The C library's text for an errno value, without the final line feed.
VString GetSystemErrorText(int error);

// A counted copy of `report`, for keeping one that may live on its
// reporter's stack; empty for null.
VUnknownPointer<IReportMessageParams> CopyReportMessage(IReportMessageParams* report);
