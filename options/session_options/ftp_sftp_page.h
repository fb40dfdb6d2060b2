// The server parameters of a file-transfer session: its operating system,
// its time zone (from the system's zone files), the case of uploaded names
// and the creation mask of FTP uploads.
#pragma once

#include <memory>
#include <vector>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class SessionConfig;
class VTimeZoneDatabase;

class SessionFtpSftpPage : public VPropertyTreePage {
    Q_OBJECT
public:
    // `zoneFolder` null: the system's.
    SessionFtpSftpPage(SessionConfig* session, bool connectionLocked, const char* zoneFolder = nullptr);
    ~SessionFtpSftpPage() override;

    // The mask applies to the FTP protocols only.
    void UpdateProtocolControls();
    bool UpdateData() override;

private:
    void BuildForm();
    void InitControls();
    bool Commit();

    VUnknownPointer<SessionConfig> session_;
    bool connectionLocked_;
    int automaticZone_ = -1;
    std::vector<VString> zoneNames_;   // by list index; 0 stays empty
    std::unique_ptr<VTimeZoneDatabase> zones_;

    QLabel* systemLabel_;
    QComboBox* system_;
    QLabel* zoneLabel_;
    QComboBox* zone_;
    QComboBox* conversion_;
    QLabel* maskLabel_;
    QLineEdit* mask_;
};
