// The file client's "Sound" page of the global options: the sound files
// played when a connection is made, when it ends unexpectedly, when a
// transfer completes and on errors, each with a browse and a play button.
// A path that is not a file keeps the page.
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QLineEdit;
class QToolButton;

// Empty passes; otherwise the expanded path must name a regular file (the
// contents are not examined). Expansion errors go to the reports.
bool ValidateSoundFile(const VString& path);
// The chooser of an event's sound, starting at the expanded path (or the
// user's data folder); a choice that the path already names keeps its
// codes. Cancel and expansion errors answer the path unchanged.
VString BrowseForSoundFile(const VString& path, const char* eventName);

class GlobalSoundPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalSoundPageBase(GlobalConfig* config);

    enum Event { kConnect, kDisconnect, kTransferComplete, kError, kEventCount };
    // The controls by number: each event's edit and play button.
    static const int kEditIds[kEventCount];
    static const int kPlayIds[kEventCount];

protected:
    virtual void EnableControl(int id, bool enable) = 0;
    virtual VString GetControlText(int id) = 0;

    void OnChange(Event event);
    void OnPlay(Event event);
    // The new text for the event's edit.
    VString OnBrowse(Event event);
    // The events in page order; the first refusal focuses and selects its
    // edit, keeps the page and stores nothing.
    bool CheckAndStore(QLineEdit* const* edits);

    GlobalConfig* config_;
    VString paths_[kEventCount];
};

class GlobalSoundPage : public GlobalSoundPageBase {
    Q_OBJECT
public:
    explicit GlobalSoundPage(GlobalConfig* config);

    bool UpdateData() override { return CheckAndStore(edits_); }

protected:
    void EnableControl(int id, bool enable) override;
    VString GetControlText(int id) override;

private slots:
    void OnConnectSoundTest() { OnPlay(kConnect); }
    void OnDisconnectSoundTest() { OnPlay(kDisconnect); }
    void OnTransferSoundTest() { OnPlay(kTransferComplete); }
    void OnErrorSoundTest() { OnPlay(kError); }
    void OnConnectSoundBrowse() { Browse(kConnect); }
    void OnDisconnectSoundBrowse() { Browse(kDisconnect); }
    void OnTransferSoundBrowse() { Browse(kTransferComplete); }
    void OnErrorSoundBrowse() { Browse(kError); }
    void OnChangeConnectSound() { OnChange(kConnect); }
    void OnChangeDisconnectSound() { OnChange(kDisconnect); }
    void OnChangeTransferSound() { OnChange(kTransferComplete); }
    void OnChangeErrorSound() { OnChange(kError); }

private:
    void BuildForm();
    void Browse(Event event);

    QLineEdit* edits_[kEventCount];
    QToolButton* browse_[kEventCount];
    QToolButton* play_[kEventCount];
};
