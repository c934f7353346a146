/*
 * Quotes values for ODBC connection strings, appends a login, and splits a string into attributes
 * to drop the password. Quoting and splitting follow the same brace rule, so a quoted password
 * holding ";" stays one attribute and is removed whole.
 */
#include "core/import/OdbcConnectionText.h"

QString OdbcAttributeValue(const QString& value) {
  bool plain = true;
  for (const QChar c : value) {
    if (c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char(';') || c == QLatin1Char('=') ||
        c.isSpace()) {
      plain = false;
      break;
    }
  }
  if (plain) return value;
  QString quoted = value;
  // Doubling must come before the outer braces are added, or the closing one would be doubled too:
  // a}b;c becomes {a}}b;c}.
  quoted.replace(QLatin1Char('}'), QStringLiteral("}}"));
  return QLatin1Char('{') + quoted + QLatin1Char('}');
}

QString OdbcConnectionWithLogin(const QString& connection, const QString& user, const QString& password) {
  QString text = connection;
  if (!text.isEmpty() && !text.endsWith(QLatin1Char(';'))) text += QLatin1Char(';');
  return text + QStringLiteral("UID=") + OdbcAttributeValue(user) + QStringLiteral(";PWD=") +
         OdbcAttributeValue(password);
}

QStringList OdbcConnectionAttributes(const QString& connection) {
  QStringList attributes;
  QString current;
  bool inBraces = false;
  for (qsizetype i = 0; i < connection.size(); ++i) {
    const QChar c = connection[i];
    if (inBraces) {
      current += c;
      if (c == QLatin1Char('}')) {
        // A doubled "}" is copied as a pair and leaves the value open, so PWD={a}};b} stays one
        // attribute.
        if (i + 1 < connection.size() && connection[i + 1] == QLatin1Char('}')) {
          current += connection[++i];
        } else {
          inBraces = false;
        }
      }
      continue;
    }
    if (c == QLatin1Char(';')) {
      attributes << current;
      current.clear();
      continue;
    }
    // A brace opens a quoted value only at the value's first character.
    if (c == QLatin1Char('{') && !current.isEmpty() && current.indexOf(QLatin1Char('=')) == current.size() - 1)
      inBraces = true;
    current += c;
  }
  // A trailing ";" adds no empty attribute, though ";;" does; an unclosed brace takes in the rest
  // of the text.
  if (!current.isEmpty()) attributes << current;
  return attributes;
}

QString OdbcConnectionWithoutPassword(const QString& connection) {
  QStringList kept;
  for (const QString& attribute : OdbcConnectionAttributes(connection)) {
    // Only the text before the first "=" counts, so " pwd =x" matches but "DSN=PWD" is kept.
    const QString key = attribute.section(QLatin1Char('='), 0, 0).trimmed();
    if (key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
        key.compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0)
      continue;
    kept << attribute;
  }
  return kept.join(QLatin1Char(';'));
}
