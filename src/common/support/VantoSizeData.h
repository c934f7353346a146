#pragma once
// The value records of a disk-usage view (size, allocated space, file and
// folder counts of a folder), stored as XML attributes and turned into the
// numbers of a list column, and the default layout of such list columns per
// column kind and output medium.

#include "common/settings/PersistentObjects.h"
#include "common/support/Exceptions.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>

#include <memory>

struct TXMLElementWriter;

class TVantoSizeDataTypes {
  Q_GADGET

 public:
  enum TViewType : int {
    vt_Name,
    vt_FullPath,
    vt_Size,
    vt_Alloc,
    vt_Percent,
    vt_Wasted,
    vt_CDSize,
    vt_Files,
    vt_Folders,
    vt_LastChange,
    vt_LastAccess,
    vt_CompressionRate,
    vt_Owner,
    vt_CurrentDate,
    vt_Attributes,
    vt_FileType,
    vt_DirLevel,
    vt_CreationDate,
    vt_PathWithoutName,
    vt_AverageFileSize,
    vt_Permissions,
    vt_Version,
    vt_SizeChange,
    vt_Annotation,
    vt_OfficeAuthor,
    vt_OfficeLastSaveDate,
    vt_ADS,
    vt_Hardlinks,
    vt_Error,
    vt_SizeChangePercent,
    vt_SizeChangeLastWeek,
    vt_SizeChangeLastMonth,
    vt_TitleOfScan,
    vt_UserFullName,
    vt_UserComment,
  };
  Q_ENUM(TViewType)

  enum TAlignment : int { taLeftJustify, taRightJustify, taCenter };
  Q_ENUM(TAlignment)
};

using TViewType = TVantoSizeDataTypes::TViewType;
using TAlignment = TVantoSizeDataTypes::TAlignment;
using enum TVantoSizeDataTypes::TViewType;
using enum TVantoSizeDataTypes::TAlignment;

ZAHLORA_EXCEPTION_CLASS(EUnknownEnumException, Exception);

// Size, allocated bytes and file count. Attribute values that are no numbers
// raise EConvertError.
class TBasicSizeData {
 public:
  qint64 Size = 0;
  qint64 Allocated = 0;
  int Files = 0;

  TBasicSizeData() = default;
  TBasicSizeData(const TBasicSizeData&) = default;
  TBasicSizeData& operator=(const TBasicSizeData&) = default;
  virtual ~TBasicSizeData() = default;

  // ReadAttribute for every attribute, in order.
  virtual void LoadFromAttributes(const QXmlStreamAttributes& Attributes);
  // Reads the attribute Name (compared without case) when it is one of this
  // record's; false when the name is unknown.
  virtual bool ReadAttribute(const QXmlStreamAttributes& Attributes, const QString& Name);
  // One element ElementName; "name" only when DisplayName is not empty.
  // WithOptional adds the wasted bytes and the CD size where the record has them.
  virtual void WriteToXML(TXMLElementWriter& Writer, const QString& ElementName, bool WithOptional,
                          const QString& DisplayName) const;
  virtual void SetAll(qint64 Value);
  // Every value less the one loaded from Attributes.
  virtual void SubtractLoaded(const QXmlStreamAttributes& Attributes);
  virtual void Multiply(qint64 Factor);
  virtual bool IsEmpty() const;
  // The column's number; EUnknownEnumException for a kind without one.
  virtual qint64 GetPlainValue(TViewType ViewType) const;
  virtual bool Equals(const TBasicSizeData& Other) const;

 protected:
  // A record of the same class with the values of Attributes.
  virtual std::unique_ptr<TBasicSizeData> LoadedCopy(const QXmlStreamAttributes& Attributes) const;
  [[noreturn]] static void RaiseUnknownViewType(TViewType ViewType);
};

// Adds folders, compression rate, wasted bytes and CD sectors (both -1 when
// absent) and the hard-link count.
class TSizeData : public TBasicSizeData {
 public:
  static constexpr int kAbsent = -1;
  static constexpr qint64 kCDSectorSize = 2048;

  int Folders = 0;
  quint8 Compression = 0;
  qint64 Wasted = kAbsent;
  int CDSectors = kAbsent;
  int Hardlinks = 0;

  void LoadFromAttributes(const QXmlStreamAttributes& Attributes) override;
  bool ReadAttribute(const QXmlStreamAttributes& Attributes, const QString& Name) override;
  void WriteToXML(TXMLElementWriter& Writer, const QString& ElementName, bool WithOptional,
                  const QString& DisplayName) const override;
  void SetAll(qint64 Value) override;
  // An absent value on either side stays absent.
  void SubtractLoaded(const QXmlStreamAttributes& Attributes) override;
  void Multiply(qint64 Factor) override;
  // Absent values count as 0.
  bool IsEmpty() const override;
  qint64 GetPlainValue(TViewType ViewType) const override;
  bool Equals(const TBasicSizeData& Other) const override;

  // Bytes as 2048-byte sectors, rounded to the nearest, a tie to the even one.
  static qint64 BytesToSectors(qint64 Bytes);

 protected:
  std::unique_ptr<TBasicSizeData> LoadedCopy(const QXmlStreamAttributes& Attributes) const override;
};

// ---------------------------------------------------------------------------
// Column layout

constexpr int kOutputMediaCount = 6;

// The output media's names and column separators, the size suffixes and the
// list separator of the user's locale (";" where the decimal separator is a
// comma, else ","), as it was at its first use.
QString OutputMediaName(int Medium);
QString OutputMediaSeparator(int Medium);
const QStringList& SizeSuffixes();
QString ListSeparator();

// The layout of one column on one medium.
class TColumnInfo : public TCollectionItem {
  Q_OBJECT
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Order READ Order WRITE SetOrder)

 public:
  TColumnInfo() = default;

  bool Visible() const { return visible_; }
  void SetVisible(bool Value) { visible_ = Value; }
  int Width() const { return width_; }
  void SetWidth(int Value) { width_ = Value; }
  int Order() const { return order_; }
  void SetOrder(int Value) { order_ = Value; }

  void Assign(const QObject* Source);

 private:
  bool visible_ = false;
  int width_ = 0;
  int order_ = 0;
};

// One TColumnInfo per output medium, in medium order.
class TColumnInfoCollection : public TCollection {
  Q_OBJECT

 public:
  explicit TColumnInfoCollection(QObject* Parent = nullptr);

  TColumnInfo* Media(int Medium) const { return qobject_cast<TColumnInfo*>(Items(Medium)); }
  void Assign(const QObject* Source);
};

// A list column: its kind, alignment and layout on every medium.
class TColumn : public TCollectionItem {
  Q_OBJECT
  Q_PROPERTY(TVantoSizeDataTypes::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(TColumnInfoCollection* Media READ Media)
  Q_PROPERTY(TVantoSizeDataTypes::TViewType ViewType READ ViewType WRITE SetViewType)

 public:
  // Kind vt_Name, left aligned, six empty media layouts.
  TColumn();
  // The default layout of a column of that kind.
  explicit TColumn(TViewType ViewType);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value) { alignment_ = Value; }
  TColumnInfoCollection* Media() const { return media_; }
  TViewType ViewType() const { return viewType_; }
  void SetViewType(TViewType Value) { viewType_ = Value; }

  // Alignment, a new media collection and its default visibility, width and order.
  void SetupFor(TViewType ViewType);
  void Assign(const QObject* Source);

  static TAlignment DefaultAlignment(TViewType ViewType);
  static bool DefaultVisible(TViewType ViewType, int Medium);
  static int DefaultWidth(int ViewType, int Medium);

 private:
  TAlignment alignment_ = taLeftJustify;
  TColumnInfoCollection* media_ = nullptr;
  TViewType viewType_ = vt_Name;
};
