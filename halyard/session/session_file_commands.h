// The Transfer commands of a session that choose files: sending a file as
// text or as binary, capturing received text into a file (a toggle), and
// the Xmodem, Ymodem and Kermit commands of the Transfer menu. What they
// ask the user goes through a chooser, so that the logic runs without a
// window; the dialog chooser shows the toolkit's file dialog.
#pragma once

#include <string>

#include "foundation/text/vstring.h"

class QWidget;

namespace Halyard {

class TermSession;

class ITransferChooser {
public:
    virtual ~ITransferChooser() = default;
    // A file to send (`open`) or to receive into; false when cancelled.
    virtual bool ChooseFile(bool open, const char* caption, const char* button, const char* filter,
                            const std::string& start, std::string* path) = 0;
    // A refusal, in a message box.
    virtual void ShowMessage(const VString& text) = 0;
};

class DialogTransferChooser : public ITransferChooser {
public:
    explicit DialogTransferChooser(QWidget* parent) : parent_(parent) {}
    bool ChooseFile(bool open, const char* caption, const char* button, const char* filter,
                    const std::string& start, std::string* path) override;
    void ShowMessage(const VString& text) override;

private:
    QWidget* parent_;
};

class SessionFileCommands {
public:
    SessionFileCommands(TermSession* session, ITransferChooser& chooser) : session_(session), chooser_(chooser) {}

    // Each send takes the files dropped on the view when they fit it (one
    // file for a text, binary or Xmodem send, any number of files for Ymodem
    // and Kermit), and asks for them otherwise.
    void SendAscii();
    void SendBinary();
    // Closes a running capture, or asks for a file and starts one.
    void ReceiveAscii();
    void SendXmodem();
    void SendYmodem();
    void SendKermit();
    void ReceiveXmodem();
    void ReceiveYmodem();
    void ReceiveKermit();

    // The command states.
    bool CanCapture();
    bool CanStartTransfer();

private:
    void SendFile(bool binary);
    // The one dropped file, which empties the dropped list; empty when none.
    std::string TakeOneDroppedFile();

    TermSession* session_;
    ITransferChooser& chooser_;
    std::string lastSent_;
    std::string captureFolder_;
};

}  // namespace Halyard
