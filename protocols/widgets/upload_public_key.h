// How the properties dialogs of the SSH2 authentication list start a
// public-key upload on the page or panel that edits the session.
#pragma once

class QWidget;

namespace SSH2 {

// Starts a public-key upload (null path: the password change) for the
// session the page or panel edits.
class IUploadPublicKey {
public:
    virtual void UploadPublicKey(const char* keyFilePath, bool flag, QWidget* parent) = 0;

protected:
    ~IUploadPublicKey() = default;
};

}  // namespace SSH2
