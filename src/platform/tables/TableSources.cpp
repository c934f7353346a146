/*
 * Chooses the source for a table file by its extension alone; the content is not looked at here.
 * The kinds .xls, .mdb and .accdb go through IsolatedTableSource, while .xlsx and text get a
 * source of their own. The caller owns the source it gets.
 */
#include "platform/tables/TableSources.h"

#include "platform/tables/IsolatedTableSource.h"
#include "platform/tables/OdbcTableSource.h"
#include "platform/tables/TextTableSource.h"
#include "platform/tables/XlsxTableSource.h"

#include <QFileInfo>

namespace platform {

TableFileKind tableFileKind(const QString& path) {
  // suffix() takes what follows the last dot, so "Liste.Mai.XLSX" gives "xlsx"; a name without a
  // dot gives an empty suffix and ends as Text.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("xls")) return TableFileKind::Xls;
  if (suffix == QLatin1String("xlsx")) return TableFileKind::Xlsx;
  if (suffix == QLatin1String("mdb") || suffix == QLatin1String("accdb")) return TableFileKind::Access;
  return TableFileKind::Text;
}

std::unique_ptr<TableSource> openFileTableSource(const QString& path, QChar delimiter) {
  switch (tableFileKind(path)) {
    // FreeXL and libmdb read in a child process: a damaged file can make them crash or loop.
    case TableFileKind::Xls: return std::make_unique<IsolatedTableSource>(path, IsolatedTableSource::FileKind::Xls);
    case TableFileKind::Xlsx: return std::make_unique<XlsxTableSource>(path);
    case TableFileKind::Access: return std::make_unique<IsolatedTableSource>(path, IsolatedTableSource::FileKind::Access);
    // Leaves the switch for the text source below, the one kind that uses the delimiter.
    case TableFileKind::Text: break;
  }
  return std::make_unique<TextTableSource>(path, delimiter);
}

std::unique_ptr<TableSource> openOdbcTableSource(const QString& dsnOrConnectionString, const QString& user,
                                                 const QString& password) {
  return std::make_unique<OdbcTableSource>(dsnOrConnectionString, user, password);
}

}  // namespace platform
