#pragma once
// The start-up check of the directory-services library: the library is
// loaded and its two entry points looked up; a missing library or entry
// point ends the start with an Exception. No operation of the program calls
// into the library.
//
// Linux has no directory-services library of that kind, so the program names
// none (kADSISearchLibrary is empty) and the check lets the start go on.

#include <QString>
#include <QStringList>

// The library the program checks at start-up: none on this system.
inline const QString kADSISearchLibrary;
// The entry points looked up, in this order.
inline const QStringList kADSISearchEntryPoints = {QStringLiteral("ADsGetObject"), QStringLiteral("FreeADsMem")};

// Loads LibraryName and looks up EntryPoints in order. Raises Exception with
// "Cannot load ActiveDS.DLL" when the library cannot be loaded, or with
// "Cannot GetProcAddress of " and the name of the first missing entry point
// (the library then stays loaded until FinalizeADSISearch). An empty
// LibraryName checks nothing.
void InitializeADSISearch(const QString& LibraryName = kADSISearchLibrary,
                          const QStringList& EntryPoints = kADSISearchEntryPoints);
// Unloads the library if one was loaded.
void FinalizeADSISearch();
// Whether a library is loaded (between a load and FinalizeADSISearch).
bool IsADSISearchLibraryLoaded();
