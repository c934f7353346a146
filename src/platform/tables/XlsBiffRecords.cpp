/*
 * Collects sheets, number formats, zero-padded cells and formula results from the raw BIFF records
 * of an Excel workbook. The constructor copies the workbook stream out of its OLE container into
 * stream_, and readGlobals goes through the opening records for the version, code page, formats
 * and sheet offsets. cells() relies on those: it jumps to a sheet's offset and walks its records
 * with a Reader, which stringResult moves on when a formula's text follows in a record of its own.
 */
#include "platform/tables/XlsBiffRecords.h"

#include "platform/Windows1252.h"
#include "platform/tables/SpreadsheetDates.h"
#include "platform/tables/TableSourceError.h"

#include <QFile>
#include <QtEndian>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kFormat = 0x041E;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kDateMode = 0x0022;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kFilePass = 0x002F;
constexpr quint16 kFormula = 0x0006;
constexpr quint16 kString = 0x0207;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kMulRk = 0x00BD;
constexpr quint16 kSharedFormula = 0x04BC;
constexpr quint16 kArray = 0x0221;
constexpr quint16 kTable = 0x0236;

// A workbook stream larger than this is no order list (the reader runs with
// an address-space limit anyway).
constexpr qint64 kLargestWorkbookStream = qint64(256) * 1024 * 1024;

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// BIFF numbers are little-endian and may lie at odd positions, which qFromLittleEndian allows for.
// None of these three functions checks bounds, so the caller must test the size of the data first.
quint16 u16(QByteArrayView data, qsizetype at) { return qFromLittleEndian<quint16>(data.data() + at); }
quint32 u32(QByteArrayView data, qsizetype at) { return qFromLittleEndian<quint32>(data.data() + at); }
double f64(QByteArrayView data, qsizetype at) {
  const quint64 bits = qFromLittleEndian<quint64>(data.data() + at);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

QString errorName(quint8 code) {
  switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#ERR%1").arg(code);
  }
}

// One record of the stream: its number and data (without CONTINUE records).
struct BiffRecord {
  quint16 id = 0;
  // Points into stream_ without copying, so it holds only while the workbook lives and stream_
  // keeps its buffer.
  QByteArrayView data;
};

}  // namespace

// The records of the stream from a position, one after the other.
class XlsBiffWorkbook::Reader {
 public:
  Reader(const XlsBiffWorkbook& workbook, qsizetype from) : workbook_(workbook), at_(from) {}

  // False at the end of the stream; a record cut short is broken.
  bool next(BiffRecord& record) {
    const QByteArray& stream = workbook_.stream_;
    // A record opens with four bytes, its number and the size of its data. Fewer than four bytes
    // left count as the end of the stream.
    if (at_ + 4 > stream.size()) return false;
    record.id = u16(stream, at_);
    const quint16 size = u16(stream, at_ + 2);
    if (at_ + 4 + size > stream.size()) workbook_.fail(QStringLiteral("a record of the workbook is cut short"));
    record.data = QByteArrayView(stream).sliced(at_ + 4, size);
    at_ += 4 + size;
    return true;
  }

  // The next record without moving on.
  bool peek(BiffRecord& record) {
    const qsizetype at = at_;
    const bool found = next(record);
    at_ = at;
    return found;
  }

 private:
  const XlsBiffWorkbook& workbook_;
  qsizetype at_;
};

namespace {

// Characters of a BIFF8 string: two bytes each (UTF-16) or one (the lower
// 256 code points).
QString biff8Characters(QByteArrayView data, qsizetype at, qsizetype count, bool twoBytes) {
  // Neither form checks the length: the caller makes sure that count bytes, or twice as many for
  // two-byte characters, lie behind the position.
  if (twoBytes) {
    QString text(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) text[i] = QChar(u16(data, at + 2 * i));
    return text;
  }
  // The one-byte form leaves out an upper byte of zero, so each byte is the code point itself,
  // which is what Latin-1 decoding gives.
  return QString::fromLatin1(data.sliced(at, count));
}

}  // namespace

XlsBiffWorkbook::XlsBiffWorkbook(const QString& path) : path_(path) {
  static std::once_flag initialised;
  // libgsf must be initialised before its first use; call_once does it once per process even when
  // several threads open workbooks.
  std::call_once(initialised, [] { gsf_init(); });
  const QByteArray name = QFile::encodeName(path);
  GError* error = nullptr;
  GObjectPtr<GsfInput> input(gsf_input_stdio_new(name.constData(), &error));
  // Frees the error and sets the pointer to null, so that it can be passed to the next call; the
  // failure itself shows in the null result.
  g_clear_error(&error);
  if (!input) fail(QStringLiteral("the file cannot be opened"));
  GObjectPtr<GsfInfile> document(gsf_infile_msole_new(input.get(), &error));
  g_clear_error(&error);
  if (!document) fail(QStringLiteral("the file is no readable Excel workbook"));
  GObjectPtr<GsfInput> workbook;
  for (int i = 0; i < gsf_infile_num_children(document.get()) && !workbook; ++i) {
    const QString child = QString::fromUtf8(gsf_infile_name_by_index(document.get(), i));
    if (child.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0 ||
        child.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0) {
      workbook.reset(gsf_infile_child_by_index(document.get(), i));
    }
  }
  if (!workbook) fail(QStringLiteral("the file is no readable Excel workbook"));
  const gsf_off_t size = gsf_input_size(workbook.get());
  if (size < 0 || size > kLargestWorkbookStream) fail(QStringLiteral("the workbook is larger than an order list can be"));
  stream_.resize(qsizetype(size));
  // An empty stream is not read; readGlobals then refuses it for lack of a BOF record. The libgsf
  // objects are released when the constructor ends, and later reading uses stream_ alone.
  if (size > 0 && !gsf_input_read(workbook.get(), size_t(size), reinterpret_cast<guint8*>(stream_.data())))
    fail(QStringLiteral("the workbook cannot be read"));
  readGlobals();
}

void XlsBiffWorkbook::fail(const QString& reason) const { throw TableSourceError(path_, reason); }

QString XlsBiffWorkbook::byteString(QByteArrayView bytes) const {
  // Serves the strings of workbooks before BIFF8, which are plain bytes in the workbook's code
  // page.
  return codePage_ == 1252 ? Windows1252::decode(bytes) : QString::fromLatin1(bytes);
}

void XlsBiffWorkbook::readGlobals() {
  Reader reader(*this, 0);
  BiffRecord record;
  if (!reader.next(record) || record.id != kBof || record.data.size() < 4)
    fail(QStringLiteral("the file is no readable Excel workbook"));
  const quint16 version = u16(record.data, 0);
  if (version != 0x0600 && version != 0x0500) fail(QStringLiteral("the workbook is of an Excel version before 5.0"));
  // Settles the layout of the strings read later: BIFF8 has a flag for one or two bytes per
  // character, the older version plain bytes without a flag.
  biff8_ = version == 0x0600;
  while (reader.next(record) && record.id != kEof) {
    const QByteArrayView data = record.data;
    switch (record.id) {
      case kFilePass: fail(QStringLiteral("the workbook is encrypted with a password"));
      case kCodePage:
        if (data.size() >= 2) codePage_ = u16(data, 0);
        break;
      case kDateMode:
        if (data.size() >= 2) dates1904_ = u16(data, 0) == 1;
        break;
      case kXf:
        // A cell names its XF by position, counted from 0, so this list must keep the order of the
        // records.
        if (data.size() >= 4) xfFormats_.push_back(u16(data, 2));
        break;
      case kFormat: {
        if (data.size() < 3) break;
        const int number = u16(data, 0);
        if (biff8_ && data.size() >= 5) {
          const qsizetype count = u16(data, 2);
          const bool twoBytes = data[4] & 1;
          // The length is tested in bytes, not characters: six two-byte characters need 5 + 12 =
          // 17. A format that does not fit is left out, and looking up its number then yields an
          // empty code.
          if (5 + count * (twoBytes ? 2 : 1) <= data.size()) formatCodes_.insert(number, biff8Characters(data, 5, count, twoBytes));
        } else if (!biff8_) {
          const qsizetype count = quint8(data[2]);
          if (3 + count <= data.size()) formatCodes_.insert(number, byteString(data.sliced(3, count)));
        }
        break;
      }
      case kBoundSheet: {
        if (data.size() < 7) break;
        Sheet sheet;
        // Counted from the start of stream_; cells() begins reading there.
        sheet.offset = u32(data, 0);
        // The low two bits hold the state: 0 is visible, 1 hidden, and 2 hidden so that Excel's
        // own menu does not list the sheet.
        sheet.hidden = (quint8(data[4]) & 0x03) != 0;
        const bool worksheet = quint8(data[5]) == 0;
        const qsizetype count = quint8(data[6]);
        if (biff8_) {
          if (data.size() < 8) break;
          const bool twoBytes = data[7] & 1;
          if (8 + count * (twoBytes ? 2 : 1) > data.size()) break;
          sheet.name = biff8Characters(data, 8, count, twoBytes);
        } else {
          if (7 + count > data.size()) break;
          sheet.name = byteString(data.sliced(7, count));
        }
        // Chart and macro sheets have another type byte and are not kept, so a lookup by name does
        // not find them.
        if (worksheet) sheets_.push_back(std::move(sheet));
        break;
      }
      default: break;
    }
  }
}

bool XlsBiffWorkbook::isHidden(const QString& sheetName) const {
  for (const Sheet& sheet : sheets_) {
    if (sheet.name == sheetName) return sheet.hidden;
  }
  return false;
}

bool XlsBiffWorkbook::isDateFormat(int xf) const {
  // An XF number outside the list is no error: the cell counts as having no date format.
  if (xf < 0 || xf >= int(xfFormats_.size())) return false;
  const int format = xfFormats_[size_t(xf)];
  return isDateNumberFormat(format, formatCodes_.value(format));
}

int XlsBiffWorkbook::paddedDigits(int xf) const {
  if (xf < 0 || xf >= int(xfFormats_.size())) return 0;
  return zeroPaddedDigits(formatCodes_.value(xfFormats_[size_t(xf)]));
}

std::optional<XlsSheetCells> XlsBiffWorkbook::cells(const QString& sheetName) const {
  const Sheet* found = nullptr;
  for (const Sheet& sheet : sheets_) {
    if (sheet.name == sheetName) found = &sheet;
  }
  if (!found) return std::nullopt;
  Reader reader(*this, qsizetype(found->offset));
  BiffRecord record;
  // An offset past the end of the stream fails here too, since next() then returns false.
  if (!reader.next(record) || record.id != kBof) fail(QStringLiteral("the sheet \"%1\" cannot be found in the workbook").arg(sheetName));
  XlsSheetCells cells;
  const auto padded = [&](quint16 row, quint16 column, int xf) {
    // A result of 0 means no padding, so such cells get no entry.
    if (const int digits = paddedDigits(xf)) cells.paddedDigits.insert(XlsSheetCells::cellKey(row, column), digits);
  };
  // Charts and other substreams inside the sheet end with EOFs of their own.
  int depth = 1;
  // A chart inside the sheet takes depth from 1 to 2 and back; the sheet's own EOF takes it to 0
  // and ends the loop. Cell records at depth 2 belong to the inner substream and are passed over.
  while (depth > 0 && reader.next(record)) {
    const QByteArrayView data = record.data;
    switch (record.id) {
      case kBof: ++depth; break;
      case kEof: --depth; break;
      case kNumber:
      case kRk:
        if (depth == 1 && data.size() >= 6) padded(u16(data, 0), u16(data, 2), u16(data, 4));
        break;
      case kMulRk:
        if (depth == 1 && data.size() >= 6) {
          const quint16 row = u16(data, 0);
          const quint16 first = u16(data, 2);
          // Each cell takes six bytes, its XF and its number, and the last two bytes of the record
          // hold the last column. Three cells make 4 + 18 + 2 = 24 bytes, so the position runs
          // over 4, 10 and 16 and stops at 22.
          for (qsizetype at = 4, column = first; at + 6 <= data.size() - 2; at += 6, ++column) padded(row, quint16(column), u16(data, at));
        }
        break;
      case kFormula: {
        if (depth != 1 || data.size() < 14) break;
        XlsFormulaResult result;
        result.xf = u16(data, 4);
        const quint32 key = XlsSheetCells::cellKey(u16(data, 0), u16(data, 2));
        // The eight bytes from 6 on are a double unless the top two are both FF. As a double that
        // pattern would be a NaN, so it can mark the other results: byte 6 then tells the kind and
        // byte 8 holds a boolean or error code.
        if (quint8(data[12]) != 0xFF || quint8(data[13]) != 0xFF) {
          result.kind = XlsFormulaResult::Kind::Number;
          result.number = f64(data, 6);
        } else {
          switch (quint8(data[6])) {
            // The text is not in this record. stringResult reads on with the same reader, so this
            // loop continues behind the records it has used.
            case 0: result = stringResult(reader, result.xf); break;
            case 1:
              result.kind = XlsFormulaResult::Kind::Boolean;
              result.boolean = data[8] != 0;
              break;
            case 2:
              result.kind = XlsFormulaResult::Kind::Error;
              result.text = errorName(quint8(data[8]));
              break;
            // An empty text, which has no string record after it.
            case 3: result.kind = XlsFormulaResult::Kind::Text; break;
            default: break;  // missing
          }
        }
        cells.formulas.insert(key, std::move(result));
        break;
      }
      default: break;
    }
  }
  return cells;
}

XlsFormulaResult XlsBiffWorkbook::stringResult(Reader& reader, int xf) const {
  XlsFormulaResult result;
  result.xf = xf;
  // Copied before the kind is set, so an early return gives the XF without a value, even when part
  // of the text has been collected.
  const XlsFormulaResult missing = result;
  BiffRecord record;
  // The records of a shared or array formula may come between the two.
  while (reader.peek(record) && (record.id == kSharedFormula || record.id == kArray || record.id == kTable)) reader.next(record);
  // Peeked at, not taken: when no string follows, the record may be another cell and stays for
  // cells() to read.
  if (!reader.peek(record) || record.id != kString) return missing;
  reader.next(record);
  QByteArrayView data = record.data;
  if (data.size() < 2) return missing;
  qsizetype left = u16(data, 0);
  if (!biff8_) {
    if (2 + left > data.size()) return missing;
    result.text = byteString(data.sliced(2, left));
  } else {
    // Characters that do not fit go on in CONTINUE records, each opening with
    // its own flag of one or two bytes per character.
    if (data.size() < 3) return missing;
    bool twoBytes = data[2] & 1;
    qsizetype at = 3;
    while (true) {
      // In a first record of 8224 bytes, (8224 - 3) / 2 = 4110 two-byte characters fit; of 5000,
      // the other 890 come from the next record, read from byte 1, behind its flag.
      const qsizetype fitting = std::min(left, (data.size() - at) / (twoBytes ? 2 : 1));
      result.text += biff8Characters(data, at, fitting, twoBytes);
      left -= fitting;
      if (left == 0) break;
      // An empty CONTINUE record has no flag byte to read. Each further round uses up a record, so
      // the loop ends even where no character fits.
      if (!reader.peek(record) || record.id != kContinue || record.data.isEmpty()) return missing;
      reader.next(record);
      data = record.data;
      twoBytes = data[0] & 1;
      at = 1;
    }
  }
  result.kind = XlsFormulaResult::Kind::Text;
  return result;
}

}  // namespace platform
