/*
 * Turns the raw argument list into a TCommandLinePlan and finds the arguments that can hold a PIN.
 * The table kOperations drives the parser: it gives the switch names, says how a value is treated
 * and fixes which operation wins when several are given. ParseCommandLine first trims the
 * arguments and drops blank ones, then checks the write switches, then "/SETTINGS", and last the
 * account, balance and operation. PinArgumentIndexes works on the untrimmed list, because its
 * result has to fit the caller's own indexes.
 */
#include "app/cmdline/CommandLineParser.h"

#include <QDir>

#include <algorithm>
#include <iterator>

namespace {

// The name stands without "/" or "-", since isSwitch compares what follows that character. isPath
// is false where the value is a PIN, which must not be turned into a path.
struct OperationSwitch {
  TCommandLineOperation operation;
  const char* name;
  bool isPath;   // the value is a file or a folder
  bool isWrite;  // accepted only as the first argument
};

// In the order in which the first one present is carried out.
const OperationSwitch kOperations[] = {
    {TCommandLineOperation::ImportDtaZv, "IMPORTDTAZV", true, false},
    {TCommandLineOperation::ImportSepa, "IMPORTSEPA", true, false},
    {TCommandLineOperation::WriteDtaZv, "WRITEDTAZV", true, true},
    {TCommandLineOperation::WriteDtaZvHbci, "WRITEDTAZVHBCI", false, true},
    {TCommandLineOperation::WriteSepa, "WRITESEPA", true, true},
    {TCommandLineOperation::WriteSepaHbci, "WRITESEPAHBCI", false, true},
};

// Every switch the program knows, its own and those read elsewhere at start-up.
const char* const kOtherSwitches[] = {"SETTINGS",  "ACCOUNT",  "KONTO",      "ACCOUNTBALANCE",     "KONTOSTAND",
                                      "install",   "uninstall", "NOGUI",     "DEBUGLOG",           "DEBUGMODE",
                                      "INSTALLCERTIFICATE", "SETADMINFLAG"};

// Blanks and control characters at both ends.
QString trimmedArgument(const QString& argument) {
  qsizetype begin = 0;
  qsizetype end = argument.size();
  // The tests by code also catch control characters such as NUL and DEL, which isSpace() does not
  // count as blanks.
  const auto trim = [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace(); };
  while (begin < end && trim(argument[begin])) ++begin;
  while (end > begin && trim(argument[end - 1])) --end;
  return argument.mid(begin, end - begin);
}

bool isSwitch(const QString& argument, QLatin1String name) {
  // The length test comes first: it keeps argument[0] valid for an empty text and refuses a lone
  // "/" or "-".
  if (argument.size() < 2 || (argument[0] != QLatin1Char('/') && argument[0] != QLatin1Char('-'))) return false;
  // The whole rest is compared, not a prefix, so "/WRITESEPAHBCI" is not taken for "/WRITESEPA".
  return QStringView(argument).mid(1).compare(name, Qt::CaseInsensitive) == 0;
}

// Index of the first occurrence of the switch, -1 when absent.
qsizetype indexOf(const QStringList& arguments, const char* name) {
  for (qsizetype i = 0; i < arguments.size(); ++i)
    if (isSwitch(arguments[i], QLatin1String(name))) return i;
  return -1;
}

std::optional<QString> valueAfter(const QStringList& arguments, qsizetype index) {
  // With "/WRITESEPA /tmp/out" the folder is the value despite its slash; with "/ACCOUNT
  // /SETTINGS" the account has none.
  if (index + 1 >= arguments.size() || IsKnownCommandLineSwitch(arguments[index + 1])) return std::nullopt;
  return arguments[index + 1];
}

// Of two alternative switches the one at the higher index.
std::optional<TCommandLineSwitch> laterOf(const QStringList& arguments, const char* first, const char* second) {
  const qsizetype a = indexOf(arguments, first);
  const qsizetype b = indexOf(arguments, second);
  // An absent switch counts as -1, so a present one wins. For "/ACCOUNT 1 /KONTO 2" a is 0 and b
  // is 2, which gives KONTO with the value "2".
  const qsizetype index = qMax(a, b);
  if (index < 0) return std::nullopt;
  return TCommandLineSwitch{QString::fromLatin1(index == a ? first : second), valueAfter(arguments, index)};
}

}  // namespace

bool IsKnownCommandLineSwitch(const QString& argument) {
  for (const OperationSwitch& s : kOperations)
    if (isSwitch(argument, QLatin1String(s.name))) return true;
  for (const char* name : kOtherSwitches)
    if (isSwitch(argument, QLatin1String(name))) return true;
  return false;
}

QString CommandLineOperationName(TCommandLineOperation operation) {
  for (const OperationSwitch& s : kOperations)
    if (s.operation == operation) return QString::fromLatin1(s.name);
  // None has no row in the table and ends here with an empty name.
  return QString();
}

QList<qsizetype> PinArgumentIndexes(const QStringList& arguments) {
  static const char* const kPinSwitches[] = {"WRITEDTAZVHBCI", "WRITESEPAHBCI", "ACCOUNTBALANCE", "KONTOSTAND"};
  QList<qsizetype> indexes;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString argument = trimmedArgument(arguments[i]);
    const bool pinSwitch = std::any_of(std::begin(kPinSwitches), std::end(kPinSwitches),
                                       [&](const char* name) { return isSwitch(argument, QLatin1String(name)); });
    if (!pinSwitch) continue;
    // Blank arguments are dropped before the value is taken.
    qsizetype next = i + 1;
    while (next < arguments.size() && trimmedArgument(arguments[next]).isEmpty()) ++next;
    // The index is that of the raw list: "/KONTOSTAND", " ", "1234" gives 2. A known switch ends
    // the search without a value, as in valueAfter, so no index is listed twice.
    if (next < arguments.size() && !IsKnownCommandLineSwitch(trimmedArgument(arguments[next]))) indexes.append(next);
  }
  return indexes;
}

TCommandLinePlan ParseCommandLine(const QStringList& rawArguments, const QString& currentFolder) {
  QStringList arguments;
  for (const QString& raw : rawArguments) {
    const QString argument = trimmedArgument(raw);
    if (!argument.isEmpty()) arguments.append(argument);
  }

  TCommandLinePlan plan;
  for (const OperationSwitch& s : kOperations) {
    // Absent is -1 and first is 0, so both pass. Blank arguments are gone by now and do not push a
    // write switch out of first place. One misplaced write switch stops the whole plan, other
    // switches included.
    if (s.isWrite && indexOf(arguments, s.name) > 0) {
      plan.ignoredBecause =
          QStringLiteral("The switch /%1 is carried out only as the first argument.").arg(QLatin1String(s.name));
      return plan;
    }
  }
  if (indexOf(arguments, "SETTINGS") >= 0) {
    plan.settings = true;
    return plan;
  }
  plan.account = laterOf(arguments, "ACCOUNT", "KONTO");
  plan.balance = laterOf(arguments, "ACCOUNTBALANCE", "KONTOSTAND");
  // Table order decides, not the order typed: with "/WRITESEPA" first and "/IMPORTSEPA" after it,
  // the import is planned.
  for (const OperationSwitch& s : kOperations) {
    const qsizetype index = indexOf(arguments, s.name);
    if (index < 0) continue;
    plan.operation = s.operation;
    plan.operationValue = valueAfter(arguments, index);
    // From the folder "/home/a" the value "../b/x.xml" becomes "/home/b/x.xml". A missing value
    // stays missing instead of becoming the current folder.
    if (plan.operationValue && s.isPath)
      plan.operationValue = QDir::cleanPath(QDir(currentFolder).absoluteFilePath(*plan.operationValue));
    break;
  }
  return plan;
}
