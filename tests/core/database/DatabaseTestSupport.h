#pragma once
// Shared pieces of the database tests: a temporary folder, SQLite files made
// on the spot and connections to them.

#include "core/database/DbComponents.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/database/VantoDBUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace dbtest {

inline QString jetConnectionString(const QString& file) {
  return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=") +
         TADOUtils::ConnectionStringValue(file) + QLatin1Char(';');
}

// Opens (creating when missing) an SQLite file.
inline std::unique_ptr<TVantoConnection> openFile(const QString& file) {
  if (!QFile::exists(file)) TMDBUtils::CreateMDBFile(file, true, false, QString());
  auto connection = std::make_unique<TVantoConnection>(jetConnectionString(file));
  connection->Open();
  return connection;
}

// Writes a file that starts like an Access database.
inline void writeAccessFile(const QString& file) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QByteArray head(4, '\0');
  head += "Standard Jet DB";
  head += QByteArray(2048, '\x11');
  f.write(head);
}

// The permission bits of a file (0600 ...), -1 when it does not exist.
inline int fileMode(const QString& file) {
  struct stat st {};
  return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

inline QByteArray readAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A test with its own folder and the primary database pointed into it.
class PrimaryDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    FreePrimaryDatabase();
    options = std::make_unique<TDatabaseOptions>();
    SetPrimaryDatabaseOptions(options.get());
  }
  void TearDown() override {
    FreePrimaryDatabase();
    SetPrimaryDatabaseOptions(nullptr);
  }
  QString path(const QString& name) const { return dir.filePath(name); }
  // Opens the primary database on the file `name` of the test folder.
  TVantoConnection* openPrimary(const QString& name = QStringLiteral("eu.mdb")) {
    options->SetFilePath(path(name));
    return GetPrimaryDatabase().GetConnection();
  }

  QTemporaryDir dir;
  std::unique_ptr<TDatabaseOptions> options;
};

}  // namespace dbtest
