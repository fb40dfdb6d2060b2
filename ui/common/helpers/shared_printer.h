// The application's one printer, shared by the print options and helpers.
#pragma once

class QPrinter;
class QString;

// Created on first use. Where the system has no printer it writes PDF, so
// that page metrics and printing still have a defined page.
QPrinter* SharedPrinter();
// Selects a printer by name; false, leaving the choice as it was, when the
// system has no printer of that name.
bool SelectSharedPrinter(const QString& name);
