// A program that installed no login forms gets no dialog: each question
// that needs a form is refused at once, so a login ends instead of waiting
// on a window that never comes.
#include <gtest/gtest.h>

#include <QString>

#include "connection/dialogs/login_dialog_forms.h"
#include "connection/prompts/host_key_ui.h"
#include "connection/prompts/login_forms.h"
#include "connection/prompts/method_failure.h"
#include "connection/prompts/password_ui.h"
#include "connection/prompts/user_name_prompt.h"
#include "../connection_test_support.h"

TEST(LoginFormsAbsent, EachQuestionThatNeedsAFormIsRefused)
{
    conntest::SavedSession saved;
    SFTPConfig* config = saved.Load(22, "amy");
    ASSERT_FALSE(config->IsConsole());
    SetLoginForms(nullptr);

    bool save = true;
    EXPECT_EQ(PromptNewHostKey(config, "a new key", true, &save), 2);
    EXPECT_FALSE(save);
    VString name;
    bool keep = false;
    EXPECT_EQ(PromptSshUserName(config, name, keep, nullptr), 2);
    VString oldPassword, newPassword;
    EXPECT_EQ(PromptPasswordChange(config, VString("Change it."), oldPassword, newPassword), 2);
    VReportMessageParams failure(1);
    EXPECT_FALSE(ShowMethodFailure(config, failure, QString("Failed"), "password", true, nullptr));

    InstallLoginDialogForms();
}
