/*
 * Loads a shared library by name and keeps its handle and the resolved addresses in file-level
 * state until FinalizeADSISearch drops both.
 */
#include "common/support/ADSISearch.h"

#include "common/support/Exceptions.h"

#include <dlfcn.h>

namespace {
// The library and its entry points: kept, never called.
void* gLibrary = nullptr;
QList<void*> gEntryPoints;
}  // namespace

void InitializeADSISearch(const QString& LibraryName, const QStringList& EntryPoints) {
  if (LibraryName.isEmpty()) return;
  gLibrary = ::dlopen(LibraryName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  if (!gLibrary) throw Exception(QStringLiteral("Cannot load ActiveDS.DLL"));
  for (const QString& name : EntryPoints) {
    void* entry = ::dlsym(gLibrary, name.toLatin1().constData());
    if (!entry) throw Exception(QStringLiteral("Cannot GetProcAddress of ") + name);
    gEntryPoints.append(entry);
  }
}

void FinalizeADSISearch() {
  // The stored addresses point into the library, so they are forgotten before it is unloaded. With
  // nothing loaded the call leaves the state empty.
  gEntryPoints.clear();
  if (gLibrary) ::dlclose(gLibrary);
  gLibrary = nullptr;
}

bool IsADSISearchLibraryLoaded() { return gLibrary != nullptr; }
