// The terminal client's command line as a list of arguments, and the
// lookups its option parsers use. Options are taken out of the list as
// they are found, so what is left at the end are the positional arguments
// (session names, URLs). "/x" and "-x" name the same option, in any case.
#pragma once

#include "foundation/reports/report_message.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

namespace Halyard {

class VCommandLine {
public:
    VCommandLine() = default;
    virtual ~VCommandLine() = default;

    // Splits `text` at blanks outside quotes; unless an argument is a URL
    // ("://"), takes out "/F" and its folder.
    virtual bool ParseString(const char* text, VReportMessageParams& errors);
    // The same over arguments already split.
    virtual bool ParseArguments(int count, const char* const* arguments, VReportMessageParams& errors);

    // Takes out the first `name` and the argument after it as `value`. A
    // missing option is a failure only when `required`.
    bool GetOption(const char* name, VString& value, VReportMessageParams& errors, bool required);
    bool TakeSwitch(const char* name);
    bool GetIntegerOption(const char* name, int& value, VReportMessageParams& errors, bool required);
    bool HasArguments() const { return m_arguments.GetCount() > 0; }
    // Every argument followed by one blank.
    void JoinArguments(VString& text) const;
    void GetArguments(VStringArray& arguments) const { arguments = m_arguments; }
    const VString& GetFolderArgument() const { return m_folder; }

private:
    bool TakeFolder(bool sawUrl, VReportMessageParams& errors);
    int FindOption(const char* name) const;

    VStringArray m_arguments;
    VString m_folder;
};

}  // namespace Halyard
