// The global and session options dialogs as the rest of the file client
// runs them: a cancelled dialog leaves the configuration as it was.
//
// Each program installs its dialogs at start-up; until then a run answers
// Cancel and changes nothing.
#pragma once

class GlobalConfig;
class IOpenOptionsDialog;
class SessionConfig;
class VFileTypeManager;

const int kOptionsOk = 1;
const int kOptionsCancel = 2;
// The dialog asks to be opened again (the options were reloaded under it).
const int kOptionsRunAgain = 7;

using GlobalOptionsDialogRunner = int (*)(GlobalConfig& config, VFileTypeManager* fileTypes,
                                          bool notDefaultFolder);
using SessionOptionsDialogRunner = int (*)(SessionConfig& session, bool modal);
// Null restores the stand-in.
void SetOptionsDialogRunners(GlobalOptionsDialogRunner global, SessionOptionsDialogRunner session);

// Runs the global options dialog until it stops asking to be run again. The
// protocol modules keep their global options aside first. OK keeps the
// changes, and writes the file types when `writeFileTypes` is set; any other
// answer puts every option back, the modules' too. The dialog's answer.
int RunGlobalOptions(GlobalConfig& config, VFileTypeManager* fileTypes, bool notDefaultFolder,
                     bool writeFileTypes);
// OK keeps the session's changes; any other answer puts them back.
int EditSessionOptions(SessionConfig& session, bool modal);

// The global options dialog while it runs: a runner registers its dialog,
// and clears it (null) when the dialog has closed.
void SetOpenGlobalOptionsDialog(IOpenOptionsDialog* dialog);
IOpenOptionsDialog* GetOpenGlobalOptionsDialog();
// Where a runner that sets and clears it itself keeps it.
IOpenOptionsDialog** GetOpenGlobalOptionsDialogSlot();
// Another program changed the global options: an open dialog is told and
// ended so that its runner opens it again, then the options are read anew.
void NotifyGlobalSettingsChanged();
