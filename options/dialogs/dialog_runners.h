// The runners through which the programs open the configuration dialogs:
// each builds its dialog on the stack and runs it modally.
#pragma once

#include <QString>

#include <cstdint>

#include "config/profile_values.h"

class IImportExportSink;
class QWidget;
class VProfileKey;
class VString;

// 1 when the first button ended it, 2 for the second button or a cancel.
int RunOptionalMessageBox(QWidget* parent, const QString& message, const QString& checkBoxText,
                          VProfile<bool>* setting, const QString& firstButtonCaption, bool showSecondButton,
                          int iconKind, int defaultButton);

class FilterConfig;

// The "Map Key" window; whatever ended it, `key` and `modifiers` are what it
// captured. False when no key was pressed.
bool RunCaptureKeyDialog(uint32_t& key, uint32_t& modifiers, QWidget* parent);
// On OK the stored filter of the old name goes when an existing filter was
// renamed, and the filter is saved; Cancel changes nothing. `root` is the
// store the filters live in.
bool RunFilterPropertiesDialog(FilterConfig* filter, bool isNew, VProfileKey& root, QWidget* parent);

// The settings import (or export) dialog over the configuration folder; true
// when a job ran and succeeded.
bool RunImportExportSettingsDialog(bool isImport, IImportExportSink* sink, const VString& configFolder,
                                   bool personalDataSeparate, QWidget* parent);
