#pragma once
// The command line read into a plan, without carrying anything out.
//
// Switches are compared without case, in their "/" and "-" forms. A switch's
// value is the argument after it unless that is itself a known switch (an
// absolute folder begins with "/", so only the switch names end a value).
// Values are trimmed and keep their case; folders and files are made absolute
// against the current folder. Blank arguments carry nothing and are dropped.

#include <QString>
#include <QStringList>

#include <optional>

enum class TCommandLineOperation {
  None,
  ImportDtaZv,     // "/IMPORTDTAZV" file
  ImportSepa,      // "/IMPORTSEPA" file
  WriteDtaZv,      // "/WRITEDTAZV" folder
  WriteDtaZvHbci,  // "/WRITEDTAZVHBCI" PIN
  WriteSepa,       // "/WRITESEPA" folder
  WriteSepaHbci,   // "/WRITESEPAHBCI" PIN
};

// A switch found on the command line, with its value when it has one.
struct TCommandLineSwitch {
  QString name;                  // the switch without "/" or "-", upper case
  std::optional<QString> value;  // nothing: the switch has no value
  bool operator==(const TCommandLineSwitch&) const = default;
};

struct TCommandLinePlan {
  // Set when switches were given but are to be ignored: why (a write switch
  // that is not the first argument).
  QString ignoredBecause;
  // "/SETTINGS": the settings dialog and nothing else.
  bool settings = false;
  // "/ACCOUNT" or "/KONTO", the one given later.
  std::optional<TCommandLineSwitch> account;
  // "/ACCOUNTBALANCE" or "/KONTOSTAND", the one given later.
  std::optional<TCommandLineSwitch> balance;
  // The first of the import and write switches, in the order of the enum.
  TCommandLineOperation operation = TCommandLineOperation::None;
  std::optional<QString> operationValue;

  bool HasWork() const {
    return settings || account || balance || operation != TCommandLineOperation::None;
  }
};

// True for "/NAME" or "-NAME" of a switch the program knows, in any case.
bool IsKnownCommandLineSwitch(const QString& argument);
// The switch's name for an operation ("WRITESEPA").
QString CommandLineOperationName(TCommandLineOperation operation);

// The indexes in `arguments` (without the program, as given) of every value
// that can be a PIN: the value of each "/WRITEDTAZVHBCI", "/WRITESEPAHBCI",
// "/ACCOUNTBALANCE" and "/KONTOSTAND", wherever it occurs.
QList<qsizetype> PinArgumentIndexes(const QStringList& arguments);

// `arguments` without the program; `currentFolder` makes relative folders
// and files absolute.
TCommandLinePlan ParseCommandLine(const QStringList& arguments, const QString& currentFolder);
