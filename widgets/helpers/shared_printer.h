// The application's one printer, shared by the print options and helpers.
// It is handed out as a counted reference: replacing it never deletes a
// printer a dialog or a print job still holds.
#pragma once

#include <memory>

class QPrinter;

// Created on first use (a default printer) when none was selected.
std::shared_ptr<QPrinter> SharedPrinter();
// Whether a printer was created or selected yet.
bool HasSharedPrinter();
// Makes `printer` the shared one; null empties the holder.
void ReplaceSharedPrinter(std::shared_ptr<QPrinter> printer);
// A new printer in high resolution; where the system has no printer it
// writes PDF, so that page metrics and printing still have a defined page.
std::shared_ptr<QPrinter> MakeDefaultPrinter();
