// The logic of the Log File page: the session's log settings as the page
// shows them, when "log only custom data" can be chosen, the midnight rule
// of the file name and the write-back (".log" added to a new bare name).
#pragma once

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class SessionConfig;

struct LogFileValues {
    VString name;   // as typed
    bool prompt = false;
    bool startOnConnect = false;
    bool rawLog = false;
    bool append = false;
    bool newAtMidnight = false;
    VString uponConnect, uponDisconnect, eachLine;   // untrimmed
    bool onlyCustom = false;
};

class SessionLogFilePageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SessionLogFilePageBase(SessionConfig* session);
    ~SessionLogFilePageBase() override;

    LogFileValues ReadStoredValues() const;
    // Keeps the custom lines (blank ones as empty); true when "log only
    // custom data" can be chosen.
    bool RefreshCustomLines(const VString& uponConnect, const VString& uponDisconnect, const VString& eachLine,
                            bool rawLog);
    // A new file at midnight needs "%D" (case counts) in the name.
    static bool MeetsMidnightRule(const LogFileValues& values);
    // The name gets ".log" when it is not empty, holds no dot and is not
    // the stored name.
    VString NameToStore(const VString& name) const;
    void StoreValues(const LogFileValues& values);

protected:
    VUnknownPointer<SessionConfig> session_;

private:
    VString customLines_[3];
};
