/*
 * Gives the settings tests one options object that can be kept in a file or in the registry. The
 * storing code sees the classes through their Qt properties, so the Q_PROPERTY lines decide what
 * is saved, while the accessors simply hold values. TTestOptions owns a nested group and a
 * collection, and the derived column and design classes stand for objects whose type is known only
 * from a stored class name. SettingsTest registers those classes and redirects the registry before
 * a test body runs.
 */
#pragma once
// A settings class with a property of every kind the settings store, and the
// set-up that points the registry and the event log at test doubles.

#include "common/settings/PersistentObjects.h"
#include "common/settings/VantoGlobalOptions.h"
#include "common/settings/VantoRTTIUtils.h"
#include "platform/EventLog.h"
#include "platform/Registry.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TTestColumn : public TCollectionItem {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)

 public:
  QString Caption() const { return caption_; }
  void SetCaption(const QString& Value) { caption_ = Value; }
  int Width() const { return width_; }
  void SetWidth(int Value) { width_ = Value; }

 private:
  QString caption_;
  // Not zero, so a width that was loaded as 0 can be told from one that was left alone.
  int width_ = 100;
};

// An item class that only a stored class name brings into a collection.
class TTestAmountColumn : public TTestColumn {
  Q_OBJECT
  Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)

 public:
  int Decimals() const { return decimals_; }
  void SetDecimals(int Value) { decimals_ = Value; }

 private:
  int decimals_ = 2;
};

class TTestDesign : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool ShowTransactionSidebar READ ShowTransactionSidebar WRITE SetShowTransactionSidebar)
  Q_PROPERTY(int TransactionSidebarSize READ TransactionSidebarSize WRITE SetTransactionSidebarSize)

 public:
  // The parent owns the group; TTestOptions passes itself and so deletes the group along with
  // itself.
  explicit TTestDesign(QObject* Parent = nullptr) : QObject(Parent) {}
  bool ShowTransactionSidebar() const { return show_; }
  void SetShowTransactionSidebar(bool Value) { show_ = Value; }
  int TransactionSidebarSize() const { return size_; }
  void SetTransactionSidebarSize(int Value) { size_ = Value; }

 private:
  bool show_ = true;
  int size_ = 160;
};

// An option group of a class derived from TTestDesign.
class TTestWideDesign : public TTestDesign {
  Q_OBJECT
  Q_PROPERTY(int Margin READ Margin WRITE SetMargin)

 public:
  int Margin() const { return margin_; }
  void SetMargin(int Value) { margin_ = Value; }

 private:
  int margin_ = 0;
};

// Properties with the marker attributes.
class TTestMarkedOptions : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Folder READ Folder WRITE SetFolder)
  VANTO_PROPERTY_ATTRIBUTE(TVantoPathAttribute, Folder)
  Q_PROPERTY(int Retired READ Retired WRITE SetRetired)
  VANTO_PROPERTY_ATTRIBUTE(TVantoDeprecatedAttribute, Retired)

 public:
  // The path marker belongs to the property. The accessors hand the text through unchanged, so any
  // conversion has to happen in the code that stores or loads it.
  QString Folder() const { return folder_; }
  void SetFolder(const QString& Value) { folder_ = Value; }
  int Retired() const { return retired_; }
  void SetRetired(int Value) { retired_ = Value; }

 private:
  QString folder_;
  int retired_ = 0;
};

// Carries the settings class name TGlobalOptions instead of its C++ name. The constructor is
// private, so objects come from TVantoGlobalOptions::Create().
class TTestOptions : public TVantoGlobalOptions {
  Q_OBJECT
  VANTO_SETTINGS_CLASS_NAME("TGlobalOptions")

 public:
  enum TTransactionType { traDtaZV, traDta, traSepa };
  // Q_ENUM, like Q_FLAG below, registers the type with the meta-object, which makes the enumerator
  // names available at run time.
  Q_ENUM(TTransactionType)
  enum TPrintOption { poCoverSheet = 1, poProtocol = 2, poDuplex = 4 };
  // The options are single bits that can be combined: cover sheet and duplex give 1 | 4 = 5.
  Q_DECLARE_FLAGS(TPrintOptions, TPrintOption)
  Q_FLAG(TPrintOptions)

 private:
  // Properties are reachable through the meta-object even from a private section. Design and
  // Columns have no WRITE, so loading has to fill the existing objects, whereas Extra can be
  // assigned and starts as null. Remark and Session are marked STORED false.
  Q_PROPERTY(int LastAccount READ LastAccount WRITE SetLastAccount)
  Q_PROPERTY(qint64 Counter READ Counter WRITE SetCounter)
  Q_PROPERTY(bool Confirm READ Confirm WRITE SetConfirm)
  Q_PROPERTY(TTransactionType LastNewTranasctionType READ LastNewTranasctionType WRITE SetLastNewTranasctionType)
  Q_PROPERTY(TPrintOptions PrintOptions READ PrintOptions WRITE SetPrintOptions)
  Q_PROPERTY(double Factor READ Factor WRITE SetFactor)
  Q_PROPERTY(QDateTime LastAction READ LastAction WRITE SetLastAction)
  Q_PROPERTY(QDate Since READ Since WRITE SetSince)
  Q_PROPERTY(QString Folder READ Folder WRITE SetFolder)
  Q_PROPERTY(QString Remark READ Remark WRITE SetRemark STORED false)
  Q_PROPERTY(int Session READ Session WRITE SetSession STORED false)
  Q_PROPERTY(TTestDesign* Design READ Design)
  Q_PROPERTY(TTestDesign* Extra READ Extra WRITE SetExtra)
  Q_PROPERTY(TCollection* Columns READ Columns)
  Q_PROPERTY(QStringList RecentFiles READ RecentFiles WRITE SetRecentFiles)
  Q_PROPERTY(QList<int> Colors READ Colors WRITE SetColors)

 public:
  int LastAccount() const { return lastAccount_; }
  void SetLastAccount(int Value) { lastAccount_ = Value; }
  // 64 bits wide, so a test can use a value such as 5000000000 that does not fit an int.
  qint64 Counter() const { return counter_; }
  void SetCounter(qint64 Value) { counter_ = Value; }
  bool Confirm() const { return confirm_; }
  void SetConfirm(bool Value) { confirm_ = Value; }
  TTransactionType LastNewTranasctionType() const { return type_; }
  void SetLastNewTranasctionType(TTransactionType Value) { type_ = Value; }
  TPrintOptions PrintOptions() const { return printOptions_; }
  void SetPrintOptions(TPrintOptions Value) { printOptions_ = Value; }
  double Factor() const { return factor_; }
  void SetFactor(double Value) { factor_ = Value; }
  QDateTime LastAction() const { return lastAction_; }
  void SetLastAction(const QDateTime& Value) { lastAction_ = Value; }
  QDate Since() const { return since_; }
  void SetSince(const QDate& Value) { since_ = Value; }
  QString Folder() const { return folder_; }
  void SetFolder(const QString& Value) { folder_ = Value; }
  QString Remark() const { return remark_; }
  void SetRemark(const QString& Value) { remark_ = Value; }
  int Session() const { return session_; }
  void SetSession(int Value) { session_ = Value; }
  TTestDesign* Design() const { return design_; }
  TTestDesign* Extra() const { return extra_; }
  // Keeps just the pointer: neither the old nor the new object is deleted or given a parent here.
  void SetExtra(TTestDesign* Value) { extra_ = Value; }
  TCollection* Columns() const { return columns_; }
  QStringList RecentFiles() const { return recentFiles_; }
  void SetRecentFiles(const QStringList& Value) { recentFiles_ = Value; }
  QList<int> Colors() const { return colors_; }
  void SetColors(const QList<int>& Value) { colors_ = Value; }

  // Accepts derived items such as TTestAmountColumn as well and returns null for an item of
  // another class.
  TTestColumn* Column(int Index) const { return qobject_cast<TTestColumn*>(columns_->Items(Index)); }

 private:
  // Lets Create() in the base class reach the private constructor.
  friend class TVantoGlobalOptions;
  TTestOptions() = default;

  int lastAccount_ = 0;
  qint64 counter_ = 0;
  bool confirm_ = true;
  TTransactionType type_ = traSepa;
  TPrintOptions printOptions_ = poCoverSheet;
  double factor_ = 1.5;
  // A default QDateTime, like the QDate below, is invalid, so fresh options also cover dates that
  // are not set.
  QDateTime lastAction_;
  QDate since_;
  QString folder_;
  QString remark_;
  int session_ = 0;
  TTestDesign* design_ = new TTestDesign(this);
  TTestDesign* extra_ = nullptr;
  // TTestColumn is the item class the collection is created with; the options object is the parent
  // and deletes it.
  TCollection* columns_ = new TCollection(TItemClass<TTestColumn>(), this);
  QStringList recentFiles_;
  QList<int> colors_;
};

// Has to stand outside the class. It lets two enumerators joined with | yield TPrintOptions
// instead of a plain int.
Q_DECLARE_OPERATORS_FOR_FLAGS(TTestOptions::TPrintOptions)

inline QByteArray readAll(const QString& fileName) {
  // A file that cannot be opened gives an empty array, the same result as an empty file.
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any old content. The data is on disk when the function returns, because the QFile
// closes in its destructor.
inline void writeAll(const QString& fileName, const QByteArray& content) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

// Every settings test runs with its own registry, event log and folder.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a valid folder the set-up stops here, before the registry is pointed at paths inside
    // it.
    ASSERT_TRUE(dir.isValid());
    platform::Registry::setRootDirectories(dir.filePath(QStringLiteral("hkcu")), dir.filePath(QStringLiteral("hklm")));
    // A stored class name can be turned into an object only if the class is known by then, so both
    // are registered before any options are loaded.
    TSettingsClasses::Register<TTestAmountColumn>();
    TSettingsClasses::Register<TTestWideDesign>();
  }
  void TearDown() override {
    // Done while the folder still exists: dir is a member and removes it when the fixture is
    // destroyed, after this method.
    platform::Registry::setRootDirectories({}, {});
    // The default locale is process-wide, so a test that changed it must not affect the next one.
    QLocale::setDefault(QLocale::c());
  }

  QString path(const QString& name) const { return dir.filePath(name); }
  // Differs from registryOptions() in the first argument and the file name alone, so a test can
  // run the same steps against both kinds of storage.
  static std::unique_ptr<TTestOptions> fileOptions(const QString& fileName) {
    return TVantoGlobalOptions::Create<TTestOptions>(true, fileName, 0, false);
  }
  static std::unique_ptr<TTestOptions> registryOptions() {
    return TVantoGlobalOptions::Create<TTestOptions>(false, QString(), 0, false);
  }
  QList<platform::EventLogEntry> events() const { return eventLog.entries(); }

  QTemporaryDir dir;
  // Records from the construction of the fixture, so entries logged during SetUp() are in events()
  // too.
  platform::RecordingEventLog eventLog;
};
