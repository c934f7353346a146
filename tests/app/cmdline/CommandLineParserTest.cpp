// The command line read into a plan: which switches run, with which values.

#include "app/cmdline/CommandLineParser.h"

#include <gtest/gtest.h>

namespace {

// The plan in one line: "settings", "account NAME=value", "balance
// NAME=value", "operation=value" (a switch without value has no "="),
// or "ignored" when switches were given but none is carried out.
QString describe(const TCommandLinePlan& plan) {
  if (!plan.ignoredBecause.isEmpty()) return QStringLiteral("ignored");
  QStringList parts;
  const auto use = [&](const QString& kind, const QString& name, const std::optional<QString>& value) {
    parts << kind + name + (value ? QLatin1Char('=') + *value : QString());
  };
  if (plan.settings) parts << QStringLiteral("settings");
  if (plan.account) use(QStringLiteral("account "), plan.account->name, plan.account->value);
  if (plan.balance) use(QStringLiteral("balance "), plan.balance->name, plan.balance->value);
  if (plan.operation != TCommandLineOperation::None)
    use(QString(), CommandLineOperationName(plan.operation), plan.operationValue);
  return parts.join(QStringLiteral("; "));
}

TEST(CommandLineParser, SwitchesValuesAndTheirOrderMakeThePlan) {
  struct Case {
    QStringList arguments;
    QString plan;
  };
  const Case cases[] = {
      // Switches without case, "/" or "-"; values keep their case; a
      // relative folder is taken in the current folder.
      {{"-writesepa", "out"}, "WRITESEPA=/work/cur/out"},
      {{"/writesepa", "/HOME/U/OUT"}, "WRITESEPA=/HOME/U/OUT"},
      {{"/WriteSepa", "../Out Folder/", "/ACCOUNT", "Main"}, "account ACCOUNT=Main; WRITESEPA=/work/Out Folder"},
      // A known switch is no value, even one read elsewhere at start-up.
      {{"/WRITESEPA", "-NOGUI"}, "WRITESEPA"},
      {{"/WRITEDTAZV", "/debuglog"}, "WRITEDTAZV"},
      {{"/WRITESEPA", "/ACCOUNT", "Main"}, "account ACCOUNT=Main; WRITESEPA"},
      // A write switch counts only as the first argument.
      {{"/ACCOUNT", "Main", "/WRITESEPA"}, "ignored"},
      {{"-NOGUI", "/WRITESEPAHBCI", "pin"}, "ignored"},
      {{"/IMPORTSEPA", "a.csv", "/WRITEDTAZV"}, "ignored"},
      // The account switch given later decides.
      {{"/KONTO", "Alt", "/ACCOUNT", "Neu"}, "account ACCOUNT=Neu"},
      {{"/ACCOUNT", "Neu", "/konto", "alt"}, "account KONTO=alt"},
      {{"/ACCOUNT"}, "account ACCOUNT"},
      // Settings alone, whatever else is given.
      {{"/ACCOUNT", "Main", "/SETTINGS", "/IMPORTSEPA"}, "settings"},
      // Balance, then the first operation in the fixed order.
      {{"/ACCOUNTBALANCE", "/IMPORTSEPA"}, "balance ACCOUNTBALANCE; IMPORTSEPA"},
      {{"/KONTOSTAND", "pin123", "/kontostand"}, "balance KONTOSTAND=pin123"},
      {{"/WRITESEPAHBCI", "pin123"}, "WRITESEPAHBCI=pin123"},
      {{"/WRITEDTAZVHBCI", "PIN123", "/IMPORTDTAZV", "x.csv"}, "IMPORTDTAZV=/work/cur/x.csv"},
      {{"/IMPORTSEPA", "s.csv", "/IMPORTDTAZV", "d.csv"}, "IMPORTDTAZV=/work/cur/d.csv"},
      // Blanks and control characters are trimmed; blank arguments carry nothing.
      {{"  /WRITESEPA\t", " /tmp/a b \n"}, "WRITESEPA=/tmp/a b"},
      {{"", "/WRITESEPA", "  ", "/tmp/x"}, "WRITESEPA=/tmp/x"},
      {{"/ACCOUNT", " "}, "account ACCOUNT"},
      {{" ", "\t"}, ""},
      // Unknown arguments: nothing to do.
      {{"/WRITE", "SEPA", "file.txt", "/"}, ""},
      {{"/SETADMINFLAG"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char('|')).toStdString());
    const TCommandLinePlan plan = ParseCommandLine(c.arguments, QStringLiteral("/work/cur"));
    EXPECT_EQ(describe(plan), c.plan);
    EXPECT_EQ(plan.HasWork(), !c.plan.isEmpty() && c.plan != QLatin1String("ignored"));
  }
}

// Every value that a PIN switch takes, wherever the switch stands, and
// nothing else: these are blanked and shown as "***".
TEST(CommandLineParser, PinValuesAreFoundAsTheParserTakesThem) {
  struct Case {
    QStringList arguments;
    QList<qsizetype> pins;
  };
  const Case cases[] = {
      {{"/WRITESEPAHBCI", "4711"}, {1}},
      {{"-writedtazvhbci", "4711", "/IMPORTSEPA", "x.csv"}, {1}},
      {{"/ACCOUNT", "Main", "/KONTOSTAND", "4711", "/ACCOUNTBALANCE", "0815"}, {3, 5}},
      // Blank arguments are skipped as the parser skips them.
      {{"/WRITESEPAHBCI", "", " \t", "4711"}, {3}},
      {{" /ACCOUNTBALANCE ", "-4711"}, {1}},
      // A switch is no value; no value at the end.
      {{"/ACCOUNTBALANCE", "/IMPORTSEPA", "x.csv"}, {}},
      {{"/ACCOUNT", "Main", "/WRITESEPAHBCI"}, {}},
      {{"/WRITESEPA", "/tmp/out", "/ACCOUNT", "4711"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(PinArgumentIndexes(c.arguments), c.pins);
  }
}

}  // namespace
