/*
 * Holds the size figures of a folder and the default layout of the list columns that show such
 * figures. Loading walks the XML attributes and hands each name to the virtual ReadAttribute,
 * where the derived record asks its base first and then tries its own names. Subtraction loads a
 * second record the same way and takes its values off field by field, and GetPlainValue turns a
 * record into the number for one column kind. Wasted bytes and CD sectors can be absent, marked by
 * -1, and the arithmetic carries that mark along. A column fills its per-medium layouts from the
 * static default functions and copies them through Assign.
 */
#include "common/support/VantoSizeData.h"

#include "common/settings/VantoRTTIUtils.h"
#include "common/settings/VantoXMLUtils.h"

#include <QLocale>

namespace {

// Only the recognition ignores case. The value is then fetched with the attribute's own spelling,
// because QXmlStreamAttributes::value compares names exactly; passing Known there would miss an
// attribute written as "SIZE".
bool sameName(const QString& Name, const char* Known) {
  return Name.compare(QLatin1String(Known), Qt::CaseInsensitive) == 0;
}

// An empty text fails the conversion as well, so an attribute that is present but empty raises
// instead of counting as 0.
qint64 readInt64(const QXmlStreamAttributes& Attributes, const QString& Name) {
  const QString text = Attributes.value(Name).toString();
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return value;
}

// Also raises for numbers beyond the int range: 3000000000 is refused here, while readInt64
// accepts it.
int readInteger(const QXmlStreamAttributes& Attributes, const QString& Name) {
  const QString text = Attributes.value(Name).toString();
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return value;
}

QString decimal(qint64 Value) { return QString::number(Value); }

// Absent stays absent on either side.
qint64 subtractKeepingAbsent(qint64 Current, qint64 Loaded) {
  // 5000 less 1200 gives 3800, but 5000 less an absent value gives -1 and not 5001.
  return Current == TSizeData::kAbsent || Loaded == TSizeData::kAbsent ? TSizeData::kAbsent : Current - Loaded;
}

// Without the check an absent value times 3 would become -3, which no longer reads as absent.
qint64 multiplyKeepingAbsent(qint64 Value, qint64 Factor) {
  return Value == TSizeData::kAbsent ? TSizeData::kAbsent : Value * Factor;
}

qint64 zeroWhenAbsent(qint64 Value) { return Value == TSizeData::kAbsent ? 0 : Value; }

// Never returns, so the Assign methods can use the cast pointer right after their null check. A
// null Source is named "nil" in the message.
[[noreturn]] void cannotAssign(const QObject* Source, const QObject* Target) {
  const QString source = Source ? QString::fromLatin1(Source->metaObject()->className()) : QStringLiteral("nil");
  throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                          .arg(source, QString::fromLatin1(Target->metaObject()->className())));
}

// The constructor runs during static initialisation, through the constant below, so both classes
// are registered without an explicit call.
struct SizeDataRegistration {
  SizeDataRegistration() {
    TSettingsClasses::Register<TColumnInfo>();
    TSettingsClasses::Register<TColumn>();
  }
};
const SizeDataRegistration sizeDataRegistration;

}  // namespace

// ---------------------------------------------------------------------------

void TBasicSizeData::LoadFromAttributes(const QXmlStreamAttributes& Attributes) {
  // The call is virtual, so a derived record sees its own names here too. The result is ignored:
  // an unknown attribute such as "name" is skipped, and a field whose attribute is missing keeps
  // its former value.
  for (const QXmlStreamAttribute& attribute : Attributes)
    ReadAttribute(Attributes, attribute.qualifiedName().toString());
}

bool TBasicSizeData::ReadAttribute(const QXmlStreamAttributes& Attributes, const QString& Name) {
  if (sameName(Name, "Size")) {
    Size = readInt64(Attributes, Name);
  } else if (sameName(Name, "Allocated")) {
    Allocated = readInt64(Attributes, Name);
  } else if (sameName(Name, "Files")) {
    Files = readInteger(Attributes, Name);
  } else {
    return false;
  }
  return true;
}

// The optional flag has no effect in this record, since it holds neither wasted bytes nor CD
// sectors.
void TBasicSizeData::WriteToXML(TXMLElementWriter& Writer, const QString& ElementName, bool /*WithOptional*/,
                                const QString& DisplayName) const {
  TXMLAttributes attributes;
  if (!DisplayName.isEmpty()) attributes.Add(QStringLiteral("name"), DisplayName);
  attributes.Add(QStringLiteral("Size"), decimal(Size));
  attributes.Add(QStringLiteral("Allocated"), decimal(Allocated));
  attributes.Add(QStringLiteral("Files"), decimal(Files));
  WriteElement(Writer, ElementName, &attributes);
}

void TBasicSizeData::SetAll(qint64 Value) {
  Size = Value;
  Allocated = Value;
  Files = static_cast<int>(Value);
}

std::unique_ptr<TBasicSizeData> TBasicSizeData::LoadedCopy(const QXmlStreamAttributes& Attributes) const {
  auto loaded = std::make_unique<TBasicSizeData>();
  loaded->LoadFromAttributes(Attributes);
  return loaded;
}

void TBasicSizeData::SubtractLoaded(const QXmlStreamAttributes& Attributes) {
  // The qualified call bypasses the virtual override, so a plain record is loaded and only the
  // three base values are needed for the subtraction.
  const std::unique_ptr<TBasicSizeData> loaded = TBasicSizeData::LoadedCopy(Attributes);
  Size -= loaded->Size;
  Allocated -= loaded->Allocated;
  Files -= loaded->Files;
}

void TBasicSizeData::Multiply(qint64 Factor) {
  Size *= Factor;
  Allocated *= Factor;
  Files = static_cast<int>(Files * Factor);
}

bool TBasicSizeData::IsEmpty() const { return Size == 0 && Allocated == 0 && Files == 0; }

void TBasicSizeData::RaiseUnknownViewType(TViewType ViewType) {
  throw EUnknownEnumException(
      QStringLiteral("Unknown Type in TSizeData.GetPlainValue(%1)").arg(static_cast<int>(ViewType)));
}

// Works out from three stored values what a derived record may hold as a field of its own.
// vt_Percent yields the plain size, and vt_Folders is 0 because no folder count exists here.
qint64 TBasicSizeData::GetPlainValue(TViewType ViewType) const {
  switch (ViewType) {
    case vt_Size:
    case vt_Percent: return Size;
    case vt_Alloc: return Allocated;
    // Never negative: with Size 5000 and Allocated 4096 the result is 0, with 5000 and 8192 it is
    // 3192.
    case vt_Wasted: return Allocated - Size >= 0 ? Allocated - Size : 0;
    // Adds 1024 bytes per file: 10000 bytes in 3 files give 13072. The cast makes the product 64
    // bits wide before it can overflow an int.
    case vt_CDSize: return Size + static_cast<qint64>(Files) * 1024;
    case vt_Files: return Files;
    case vt_Folders: return 0;
    default: RaiseUnknownViewType(ViewType);
  }
}

bool TBasicSizeData::Equals(const TBasicSizeData& Other) const {
  return Size == Other.Size && Allocated == Other.Allocated && Files == Other.Files;
}

// ---------------------------------------------------------------------------

qint64 TSizeData::BytesToSectors(qint64 Bytes) {
  qint64 sectors = Bytes / kCDSectorSize;
  qint64 rest = Bytes % kCDSectorSize;
  // Division in C++ truncates toward zero, so a negative rest is moved into the range 0 to 2047
  // and the sector count lowered to match. For -1 this gives -1 sectors and a rest of 2047, which
  // then rounds to 0.
  if (rest < 0) {
    sectors -= 1;
    rest += kCDSectorSize;
  }
  // A rest of exactly 1024 goes to the even neighbour: 1024 bytes become 0 sectors, 3072 bytes
  // become 2.
  if (rest * 2 > kCDSectorSize || (rest * 2 == kCDSectorSize && sectors % 2 != 0)) ++sectors;
  return sectors;
}

void TSizeData::LoadFromAttributes(const QXmlStreamAttributes& Attributes) {
  // Reset before reading, so that a reused record does not keep old values when the attributes
  // lack these two.
  Wasted = kAbsent;
  CDSectors = kAbsent;
  TBasicSizeData::LoadFromAttributes(Attributes);
}

bool TSizeData::ReadAttribute(const QXmlStreamAttributes& Attributes, const QString& Name) {
  // The base gets the first try; the names below are reached only when it does not know the
  // attribute.
  if (TBasicSizeData::ReadAttribute(Attributes, Name)) return true;
  if (sameName(Name, "Wasted")) {
    Wasted = readInt64(Attributes, Name);
  } else if (sameName(Name, "CDRom")) {
    // The attribute holds bytes, the field whole sectors.
    CDSectors = static_cast<int>(BytesToSectors(readInt64(Attributes, Name)));
  } else if (sameName(Name, "Folders")) {
    Folders = readInteger(Attributes, Name);
  } else if (sameName(Name, "Compression")) {
    // Only the low byte is kept to fit the field, so 300 would be stored as 44.
    Compression = static_cast<quint8>(readInteger(Attributes, Name) & 0xFF);
  } else {
    return false;
  }
  return true;
}

void TSizeData::WriteToXML(TXMLElementWriter& Writer, const QString& ElementName, bool WithOptional,
                           const QString& DisplayName) const {
  TXMLAttributes attributes;
  if (!DisplayName.isEmpty()) attributes.Add(QStringLiteral("name"), DisplayName);
  attributes.Add(QStringLiteral("Size"), decimal(Size));
  attributes.Add(QStringLiteral("Allocated"), decimal(Allocated));
  if (WithOptional) {
    attributes.Add(QStringLiteral("Wasted"), decimal(Wasted));
    // Written in bytes, the inverse of the reading above. An absent count of -1 goes out as -2048
    // and is read back as -1, so the mark survives the round trip.
    attributes.Add(QStringLiteral("CDRom"), decimal(static_cast<qint64>(CDSectors) * kCDSectorSize));
  }
  attributes.Add(QStringLiteral("Files"), decimal(Files));
  attributes.Add(QStringLiteral("Folders"), decimal(Folders));
  attributes.Add(QStringLiteral("Compression"), decimal(Compression));
  WriteElement(Writer, ElementName, &attributes);
}

// Compression and Hardlinks get fixed values whatever Value is. SetAll(-1) leaves wasted bytes and
// CD sectors absent.
void TSizeData::SetAll(qint64 Value) {
  TBasicSizeData::SetAll(Value);
  Wasted = Value;
  CDSectors = static_cast<int>(Value);
  Folders = static_cast<int>(Value);
  Compression = 0;
  Hardlinks = 1;
}

std::unique_ptr<TBasicSizeData> TSizeData::LoadedCopy(const QXmlStreamAttributes& Attributes) const {
  auto loaded = std::make_unique<TSizeData>();
  loaded->LoadFromAttributes(Attributes);
  return loaded;
}

void TSizeData::SubtractLoaded(const QXmlStreamAttributes& Attributes) {
  const std::unique_ptr<TBasicSizeData> copy = LoadedCopy(Attributes);
  // The static cast relies on LoadedCopy returning a TSizeData; an override in a descendant has to
  // keep to that.
  const auto& loaded = static_cast<const TSizeData&>(*copy);
  Size -= loaded.Size;
  Allocated -= loaded.Allocated;
  Files -= loaded.Files;
  Folders -= loaded.Folders;
  Wasted = subtractKeepingAbsent(Wasted, loaded.Wasted);
  CDSectors = static_cast<int>(subtractKeepingAbsent(CDSectors, loaded.CDSectors));
}

// Compression and Hardlinks are no sums and stay as they are.
void TSizeData::Multiply(qint64 Factor) {
  TBasicSizeData::Multiply(Factor);
  Wasted = multiplyKeepingAbsent(Wasted, Factor);
  CDSectors = static_cast<int>(multiplyKeepingAbsent(CDSectors, Factor));
  Folders = static_cast<int>(Folders * Factor);
}

// Compression and Hardlinks do not count, so a record after SetAll(0) is empty although its
// Hardlinks is 1.
bool TSizeData::IsEmpty() const {
  return TBasicSizeData::IsEmpty() && zeroWhenAbsent(Wasted) == 0 && zeroWhenAbsent(CDSectors) == 0 && Folders == 0;
}

// Replaces the base's estimates for wasted bytes and CD size with the stored values, absent ones
// as 0, and adds the kinds that only this record has. Everything else, including the exception for
// an unknown kind, comes from the base.
qint64 TSizeData::GetPlainValue(TViewType ViewType) const {
  switch (ViewType) {
    case vt_Wasted: return zeroWhenAbsent(Wasted);
    case vt_CDSize: return zeroWhenAbsent(CDSectors) * kCDSectorSize;
    case vt_Folders: return Folders;
    case vt_Hardlinks: return Hardlinks;
    default: return TBasicSizeData::GetPlainValue(ViewType);
  }
}

bool TSizeData::Equals(const TBasicSizeData& Other) const {
  if (!TBasicSizeData::Equals(Other)) return false;
  const auto* other = dynamic_cast<const TSizeData*>(&Other);
  // Against a plain basic record the three base values decide alone. Between two full records
  // compression and hard links must match too; folders, wasted bytes and CD sectors are not
  // compared.
  return !other || (Compression == other->Compression && Hardlinks == other->Hardlinks);
}

// ---------------------------------------------------------------------------

QString OutputMediaName(int Medium) {
  // The position in this table is the medium number used throughout the column functions: 3 is the
  // printer, 4 HTML and 5 CSV.
  static const char* const names[kOutputMediaCount] = {"Details View", "Excel Export",         "Text Export",
                                                       "Printer / PDF Export", "HTML Export", "CSV Export"};
  return Medium >= 0 && Medium < kOutputMediaCount ? QString::fromLatin1(names[Medium]) : QString();
}

QString OutputMediaSeparator(int Medium) {
  switch (Medium) {
    case 4: return QStringLiteral("</td><td>");
    case 5: return QStringLiteral(";");
    default: return Medium >= 0 && Medium < kOutputMediaCount ? QStringLiteral("\t") : QString();
  }
}

const QStringList& SizeSuffixes() {
  static const QStringList suffixes = {QStringLiteral(" Bytes"), QStringLiteral(" KB"), QStringLiteral(" MB"),
                                       QStringLiteral(" GB"), QStringLiteral(" TB")};
  return suffixes;
}

QString ListSeparator() {
  // With a decimal comma, a comma between list entries could not be told from the one inside a
  // number such as 1,5.
  static const QString separator = QLocale::system().decimalPoint() == QLatin1String(",")
                                       ? QStringLiteral(";")
                                       : QStringLiteral(",");
  return separator;
}

void TColumnInfo::Assign(const QObject* Source) {
  const auto* source = qobject_cast<const TColumnInfo*>(Source);
  if (!source) cannotAssign(Source, this);
  visible_ = source->visible_;
  width_ = source->width_;
  order_ = source->order_;
}

TColumnInfoCollection::TColumnInfoCollection(QObject* Parent) : TCollection(TItemClass<TColumnInfo>(), Parent) {
  // Filled at once, so Media finds an entry for each medium from 0 to 5.
  for (int medium = 0; medium < kOutputMediaCount; ++medium) Add();
}

void TColumnInfoCollection::Assign(const QObject* Source) {
  const auto* source = qobject_cast<const TColumnInfoCollection*>(Source);
  if (!source) cannotAssign(Source, this);
  Clear();
  // Each entry is created by this collection and then filled, so the two collections share no
  // items.
  for (int i = 0; i < source->Count(); ++i) qobject_cast<TColumnInfo*>(Add())->Assign(source->Items(i));
}

TColumn::TColumn() : media_(new TColumnInfoCollection(this)) {}

TColumn::TColumn(TViewType ViewType) : TColumn() { SetupFor(ViewType); }

// The old media collection is deleted, so pointers taken from Media() before this call are no
// longer valid.
void TColumn::SetupFor(TViewType ViewType) {
  viewType_ = ViewType;
  alignment_ = DefaultAlignment(ViewType);
  delete media_;
  media_ = new TColumnInfoCollection(this);
  for (int medium = 0; medium < kOutputMediaCount; ++medium) {
    TColumnInfo* info = media_->Media(medium);
    // The kind's enum number serves as its default position: vt_Files gets order 7 on each medium.
    info->SetOrder(static_cast<int>(ViewType));
    info->SetVisible(DefaultVisible(ViewType, medium));
    info->SetWidth(DefaultWidth(static_cast<int>(ViewType), medium));
  }
}

void TColumn::Assign(const QObject* Source) {
  const auto* source = qobject_cast<const TColumn*>(Source);
  if (!source) cannotAssign(Source, this);
  alignment_ = source->alignment_;
  viewType_ = source->viewType_;
  if (!media_) media_ = new TColumnInfoCollection(this);
  media_->Assign(source->media_);
}

TAlignment TColumn::DefaultAlignment(TViewType ViewType) {
  switch (ViewType) {
    case vt_Name:
    case vt_FullPath:
    case vt_Owner:
    case vt_Attributes:
    case vt_FileType:
    case vt_PathWithoutName:
    case vt_Permissions:
    case vt_Version:
    case vt_Annotation:
    case vt_OfficeAuthor:
    case vt_ADS:
    case vt_Error:
    case vt_TitleOfScan: return taLeftJustify;
    case vt_Percent:
    case vt_CompressionRate:
    case vt_SizeChangePercent: return taCenter;
    default: return taRightJustify;
  }
}

// Name and full path complement each other: media 0 and 3 show the name, the other four the full
// path, so each medium starts with exactly one of them.
bool TColumn::DefaultVisible(TViewType ViewType, int Medium) {
  switch (ViewType) {
    case vt_Size:
    case vt_Alloc:
    case vt_Percent:
    case vt_Files:
    case vt_LastChange:
    case vt_Owner:
    case vt_Attributes:
    case vt_CreationDate: return true;
    case vt_Name: return Medium == 0 || Medium == 3;
    case vt_FullPath: return Medium == 1 || Medium == 2 || Medium == 4 || Medium == 5;
    case vt_Annotation: return Medium == 0;
    default: return false;
  }
}

// The case labels are TViewType numbers. A new kind inserted in the middle of the enum shifts
// those after it, and both tables must then be renumbered. Kind 0, vt_Name, is 500 wide on medium
// 3 and 150 elsewhere.
int TColumn::DefaultWidth(int ViewType, int Medium) {
  if (Medium == 3) {
    switch (ViewType) {
      case 0: case 20: case 23: return 500;
      case 1: case 18: case 28: return 600;
      case 2: case 3: case 6: case 11: case 19: case 26: return 180;
      case 4: return 160;
      case 5: return 150;
      case 7: case 8: case 16: case 27: return 110;
      case 12: case 24: return 260;
      case 33: case 34: return 200;
      default: return 170;
    }
  }
  switch (ViewType) {
    case 0: return 150;
    case 1: case 23: case 28: return 300;
    case 5: case 9: case 10: case 13: case 14: case 15: case 17: case 21: case 25: case 27: return 80;
    case 7: case 8: case 16: return 60;
    case 18: case 20: return 260;
    case 33: case 34: return 160;
    default: return 100;
  }
}
