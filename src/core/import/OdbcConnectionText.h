#pragma once
// Connection strings of the "any data source" import, by the ODBC rules:
// attributes "KEY=value" separated by ";", a value in braces may hold ";",
// "=" and blanks, and a "}" inside braces is written twice.

#include <QString>
#include <QStringList>

// A value as it can stand in an attribute: in braces when it holds anything
// that would end or split it ("{", "}", ";", "=", blanks), else as it is.
QString OdbcAttributeValue(const QString& value);

// `connection` (a data source name or a connection string) followed by
// ";UID=user;PWD=password", each value quoted where it needs to be.
QString OdbcConnectionWithLogin(const QString& connection, const QString& user, const QString& password);

// The connection string without its "PWD" and "PASSWORD" attributes.
QString OdbcConnectionWithoutPassword(const QString& connection);

// The attributes of a connection string as written, braces included
// ("DSN=x", "PWD={a;b}"), split where a ";" stands outside braces.
QStringList OdbcConnectionAttributes(const QString& connection);
