#pragma once
// Opens the table source for a file or an ODBC data source.

#include "platform/tables/TableSource.h"

#include <memory>

namespace platform {

enum class TableFileKind { Text, Xls, Xlsx, Access };

// By the extension, in any case: .xls, .xlsx, .mdb and .accdb; every other
// file (.txt, .csv, anything) is text.
TableFileKind tableFileKind(const QString& path);

// `delimiter` splits the fields of a text file; workbooks and databases do
// not use it. Throws TableSourceError.
std::unique_ptr<TableSource> openFileTableSource(const QString& path, QChar delimiter = QLatin1Char(';'));

// A DSN ("Buchhaltung") or a connection string ("DRIVER=...;DATABASE=...").
std::unique_ptr<TableSource> openOdbcTableSource(const QString& dsnOrConnectionString, const QString& user = {},
                                                 const QString& password = {});

}  // namespace platform
