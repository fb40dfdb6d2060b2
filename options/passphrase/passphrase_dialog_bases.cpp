/*
 * Decides what OK accepts in the passphrase dialogs. Each OnOK reads the derived window's fields
 * through virtual methods into secure local strings and hands them to Check, which stores them in
 * the members and answers 0 or a message code. A code is shown by Refuse, the focus goes back to a
 * field and the dialog stays open; 0 ends it with result 1. Check touches no widget.
 */
#include "options/passphrase/passphrase_dialog_bases.h"

#include <QCoreApplication>

#include "config/model/config_passphrase.h"
#include "config/model/config_passphrase_flow.h"
#include "foundation/reports/report_message.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/environment/ui_texts.h"

// The paths are string literals, so the pointers stay valid for the whole run and are not to be
// freed.
PassphraseBanners GetPassphraseBanners(int productId)
{
    if (productId == 6)
        return {":/ClientConfigUiQt/res/PortageBanner.bmp", ":/ClientConfigUiQt/res/PortageBannerWideLeft.bmp",
                ":/ClientConfigUiQt/res/PortageBannerWideRight.bmp"};
    if (productId == 9)
        return {":/ClientConfigUiQt/res/BlrdBanner.bmp", ":/ClientConfigUiQt/res/BlrdBannerWideLeft.bmp",
                ":/ClientConfigUiQt/res/BlrdBannerWideRight.bmp"};
    return {":/ClientConfigUiQt/res/Halyardbanner.bmp", ":/ClientConfigUiQt/res/HalyardbannerWideLeft.bmp",
            ":/ClientConfigUiQt/res/HalyardbannerWideRight.bmp"};
}

QByteArray PassphraseApplicationName() { return QCoreApplication::applicationName().toUtf8(); }

QString PassphraseMessageText(uint32_t code)
{
    VReportMessageParams message(code);
    message.AddArgument(PassphraseApplicationName().constData());
    return QString::fromUtf8(message.GetTextNoNewline());
}

PassphraseDialogBase::PassphraseDialogBase(QWidget* parent) : VDialog(parent) {}

// Only shows the message; keeping the dialog open and moving the focus is left to the calling
// OnOK.
void PassphraseDialogBase::Refuse(uint32_t code)
{
    VReportMessageParams message(code);
    message.AddArgument(PassphraseApplicationName().constData());
    VReportMessageBox(this, message, 0x30, nullptr);
}

CreatePassphraseDialogBase::CreatePassphraseDialogBase(bool configurationExisted, QWidget* parent)
    : PassphraseDialogBase(parent), m_configurationExisted(configurationExisted)
{
    m_passphrase.MakeSecure();
    m_confirmation.MakeSecure();
}

uint32_t CreatePassphraseDialogBase::Check(bool without, const VUnicodeString& passphrase,
                                           const VUnicodeString& confirmation)
{
    // Stored before they are judged, so after a refusal GetPassphrase still gives the refused
    // text. It counts as accepted only once Check has answered 0.
    m_passphrase = passphrase;
    m_confirmation = confirmation;
    // Going without wins over whatever was typed: "abc" and "abd" in the fields are dropped here
    // and not reported as different.
    if (without) {
        m_passphrase = L"";
        m_confirmation = L"";
        return 0;
    }
    // The comparison comes first, so one empty and one filled field are reported as different; the
    // empty message is reached only when both are empty.
    if (m_passphrase != m_confirmation)
        return kMsgPassphrasesDiffer;
    if (m_passphrase.IsEmpty())
        return kMsgPassphraseEmpty;
    if (!PassphraseFitsHolder(m_passphrase.GetString()))
        return kMsgPassphraseTooLong;
    return 0;
}

void CreatePassphraseDialogBase::OnOK()
{
    VUnicodeString passphrase, confirmation;
    passphrase.MakeSecure();
    confirmation.MakeSecure();
    ReadFields(passphrase, confirmation);
    if (uint32_t code = Check(GetPassphraseChoice(), passphrase, confirmation)) {
        Refuse(code);
        FocusPassphrase();
        return;
    }
    EndDialog(1);
}

OneFieldPassphraseDialogBase::OneFieldPassphraseDialogBase(QWidget* parent) : PassphraseDialogBase(parent)
{
    m_passphrase.MakeSecure();
}

uint32_t OneFieldPassphraseDialogBase::Keep(bool use, const VUnicodeString& passphrase, const char* checkValue)
{
    // An unused passphrase is replaced by an empty secure string, so text left over in the field
    // does not reach GetPassphrase.
    m_passphrase = use ? passphrase : VUnicodeString(L"", kStringSecure);
    // With `use` false the check value is not consulted at all.
    if (!use || IsPassphraseCorrect(checkValue, m_passphrase.GetString()))
        return 0;
    return kMsgPassphraseWrong;
}

void OneFieldPassphraseDialogBase::OnOK()
{
    VUnicodeString passphrase;
    passphrase.MakeSecure();
    ReadField(passphrase);
    // The meaning of the choice belongs to the derived class: true is "continue without" in
    // EnterPassphraseDialogBase but "a passphrase is entered" in
    // ImportSettingsPassphraseDialogBase. This method only passes it on.
    if (uint32_t code = Check(GetPassphraseChoice(), passphrase)) {
        Refuse(code);
        FocusPassphrase();
        return;
    }
    EndDialog(1);
}

EnterPassphraseDialogBase::EnterPassphraseDialogBase(const char* checkValue, QWidget* parent)
    : OneFieldPassphraseDialogBase(parent), m_checkValue(checkValue ? checkValue : "")
{
}

uint32_t EnterPassphraseDialogBase::Check(bool continueWithout, const VUnicodeString& passphrase)
{
    m_continueWithout = continueWithout;
    // Negated because Keep asks whether the passphrase is used: continueWithout true becomes use
    // false, which keeps an empty passphrase and answers 0.
    return Keep(!continueWithout, passphrase, m_checkValue.GetString());
}

ChangeConfigPassphraseDialogBase::ChangeConfigPassphraseDialogBase(const char* checkValue, QWidget* parent)
    : PassphraseDialogBase(parent), m_checkValue(checkValue ? checkValue : "")
{
    m_old.MakeSecure();
    m_new.MakeSecure();
    m_confirmation.MakeSecure();
}

uint32_t ChangeConfigPassphraseDialogBase::Check(int choice, const VUnicodeString& oldPassphrase,
                                                 const VUnicodeString& newPassphrase,
                                                 const VUnicodeString& confirmation, Field& focus)
{
    // Parts that the choice does not use are emptied whatever the caller passed: reset has no old
    // passphrase, remove has no new one and no confirmation.
    m_old = choice == kReset ? VUnicodeString(L"", kStringSecure) : oldPassphrase;
    m_new = choice == kRemove ? VUnicodeString(L"", kStringSecure) : newPassphrase;
    m_confirmation = choice == kRemove ? VUnicodeString(L"", kStringSecure) : confirmation;
    m_oldGiven = choice != kReset;
    focus = kNoField;
    // The old passphrase is judged first, so if it is wrong and the new ones differ as well, the
    // user is told of the old one and sent to that field.
    if (choice != kReset && !IsPassphraseCorrect(m_checkValue.GetString(), m_old.GetString())) {
        focus = kOldField;
        return kMsgPassphraseWrong;
    }
    if (choice != kRemove && m_new != m_confirmation) {
        focus = kNewField;
        return kMsgPassphrasesDiffer;
    }
    if (!PassphraseFitsHolder(m_new.GetString())) {
        focus = kNewField;
        return kMsgPassphraseTooLong;
    }
    return 0;
}

void ChangeConfigPassphraseDialogBase::OnOK()
{
    int choice = GetPassphraseChoice();
    VUnicodeString oldPassphrase, newPassphrase, confirmation;
    oldPassphrase.MakeSecure();
    newPassphrase.MakeSecure();
    confirmation.MakeSecure();
    // Fills only the strings that belong to the choice; the others stay as constructed above.
    ReadFields(choice, oldPassphrase, newPassphrase, confirmation);
    Field focus = kNoField;
    if (uint32_t code = Check(choice, oldPassphrase, newPassphrase, confirmation, focus)) {
        Refuse(code);
        // The choice goes along with the field because the old and new fields exist separately for
        // each part of the form.
        FocusField(choice, focus);
        return;
    }
    EndDialog(1);
}

ImportSettingsPassphraseDialogBase::ImportSettingsPassphraseDialogBase(const char* importedCheck, QWidget* parent)
    : OneFieldPassphraseDialogBase(parent)
{
    m_importedCheck.SetEncryptedText(importedCheck ? importedCheck : "");
}

uint32_t ImportSettingsPassphraseDialogBase::Check(bool entered, const VUnicodeString& passphrase)
{
    m_entered = entered;
    // Passed straight through, as `entered` already has the sense of Keep's `use`.
    return Keep(entered, passphrase, m_importedCheck.GetString());
}
