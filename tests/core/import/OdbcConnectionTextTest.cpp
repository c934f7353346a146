// The login put into an ODBC connection string: whatever the user typed
// comes back out of it, and nothing more.

#include "core/import/OdbcConnectionText.h"

#include <QMap>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A connection string read as an ODBC driver manager reads it: attributes
// end at a ";" outside braces, a value in braces ends at a single "}", and
// "}}" inside braces stands for "}". Empty when it cannot be read.
std::optional<QList<QPair<QString, QString>>> readOdbcAttributes(const QString& text) {
  QList<QPair<QString, QString>> attributes;
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype equals = text.indexOf(QLatin1Char('='), i);
    if (equals < 0) return std::nullopt;
    const QString key = text.mid(i, equals - i);
    if (key.contains(QLatin1Char(';'))) return std::nullopt;
    QString value;
    i = equals + 1;
    if (i < text.size() && text[i] == QLatin1Char('{')) {
      ++i;
      for (;;) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == QLatin1Char('}')) {
          if (i + 1 < text.size() && text[i + 1] == QLatin1Char('}')) {
            value += QLatin1Char('}');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      if (i < text.size() && text[i] != QLatin1Char(';')) return std::nullopt;
    } else {
      const qsizetype end = text.indexOf(QLatin1Char(';'), i);
      value = text.mid(i, end < 0 ? -1 : end - i);
      i = end < 0 ? text.size() : end;
    }
    attributes.append({key, value});
    if (i < text.size()) ++i;  // the ";"
  }
  return attributes;
}

TEST(OdbcConnectionText, TheLoginComesBackExactlyAsTyped) {
  using Attributes = QList<QPair<QString, QString>>;
  const QPair<QString, QString> logins[] = {
      {"kasse", "geheim"},
      {"kasse", "ge;heim"},
      {"kasse", "a;PWD=x;UID=root"},
      {"kasse", "ge}heim"},
      {"kasse", "}"},
      {"kasse", "}}{"},
      {"kasse", "{geheim}"},
      {"kasse", "ge=heim"},
      {"kasse", " geheim "},
      {"Max Mustermann", "mit Leer zeichen"},
      {"a;b=c", "x"},
      {"u}", "p{;}"},
      {"", "nur"},
      {"nur", ""},
      {"kassé", "pässwörd;€"},
  };
  for (const auto& [user, password] : logins) {
    SCOPED_TRACE((user + QLatin1Char('|') + password).toStdString());
    for (const QString& connection : {QStringLiteral("DSN=Firma"), QStringLiteral("DSN=Firma;")}) {
      const QString text = OdbcConnectionWithLogin(connection, user, password);
      EXPECT_EQ(readOdbcAttributes(text), (Attributes{{"DSN", "Firma"}, {"UID", user}, {"PWD", password}}))
          << text.toStdString();
      EXPECT_EQ(readOdbcAttributes(OdbcConnectionWithoutPassword(text)),
                (Attributes{{"DSN", "Firma"}, {"UID", user}}))
          << text.toStdString();
    }
  }
  // A plain value stays as it was stored before.
  EXPECT_EQ(OdbcConnectionWithLogin(QStringLiteral("Firma"), QStringLiteral("kasse"), QStringLiteral("geheim")),
            QStringLiteral("Firma;UID=kasse;PWD=geheim"));
}

TEST(OdbcConnectionText, APasswordIsTakenOutWhereverItStands) {
  const struct {
    const char* connection;
    const char* without;
  } cases[] = {
      {"DRIVER={SQLite3};Database=/tmp/a;PWD={x;}}y};UID=u", "DRIVER={SQLite3};Database=/tmp/a;UID=u"},
      {"Password=abc;DSN=x", "DSN=x"},
      {"DSN=x; pwd = abc", "DSN=x"},
      {"DSN=x", "DSN=x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OdbcConnectionWithoutPassword(QString::fromUtf8(c.connection)), QString::fromUtf8(c.without))
        << c.connection;
  }
}

}  // namespace
