/*
 * Checks the start-up test that loads a library and looks up a list of entry points by name.
 * InitializeADSISearch throws at the first failure, and the helper turns that into its message,
 * with an empty text for success. The loaded library is state of the whole process, so the cases
 * call FinalizeADSISearch before they end.
 */
#include "common/support/ADSISearch.h"
#include "common/support/Exceptions.h"

#include <gtest/gtest.h>

namespace {
QString failureOf(const QString& library, const QStringList& entryPoints) {
  try {
    InitializeADSISearch(library, entryPoints);
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}
}  // namespace

TEST(ADSISearch, AnEmptyLibraryNameChecksNothingSoTheProgramStartsHere) {
  EXPECT_EQ(failureOf(QString(), kADSISearchEntryPoints), QString());
  EXPECT_FALSE(IsADSISearchLibraryLoaded());
  // The check the program makes at every start passes on this system.
  EXPECT_EQ(failureOf(kADSISearchLibrary, kADSISearchEntryPoints), QString());
  FinalizeADSISearch();
}

TEST(ADSISearch, AMissingLibraryOrEntryPointStopsTheStartWithItsMessage) {
  EXPECT_EQ(failureOf(QStringLiteral("libno-such-directory-library.so"), kADSISearchEntryPoints),
            QStringLiteral("Cannot load ActiveDS.DLL"));
  EXPECT_FALSE(IsADSISearchLibraryLoaded());

  // The C math library loads but exports none of the ADSI names, so the message tells which
  // look-up failed first.
  EXPECT_EQ(failureOf(QStringLiteral("libm.so.6"), kADSISearchEntryPoints),
            QStringLiteral("Cannot GetProcAddress of ADsGetObject"));
  FinalizeADSISearch();

  // The first look-up succeeds, the second fails; the library stays loaded
  // until the finalization frees it.
  EXPECT_EQ(failureOf(QStringLiteral("libm.so.6"), {QStringLiteral("cos"), QStringLiteral("FreeADsMem")}),
            QStringLiteral("Cannot GetProcAddress of FreeADsMem"));
  EXPECT_TRUE(IsADSISearchLibraryLoaded());
  FinalizeADSISearch();
  EXPECT_FALSE(IsADSISearchLibraryLoaded());

  // With both names present nothing is thrown, and the library stays loaded until it is finalized.
  EXPECT_EQ(failureOf(QStringLiteral("libm.so.6"), {QStringLiteral("cos"), QStringLiteral("sin")}), QString());
  EXPECT_TRUE(IsADSISearchLibraryLoaded());
  FinalizeADSISearch();
}
