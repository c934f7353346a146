#include "platform/banking/SepaMessageWriter.h"

#include "platform/banking/SepaRuns.h"

#include <QBuffer>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>

namespace platform::banking {

namespace {

// Writes the message's elements as UTF-8, indented by two blanks per level,
// into a buffer. It writes the same bytes as the stream writer of the XML
// module with automatic formatting, at a fraction of the work: the message
// holds a few fixed element names and short texts. `depth` is the level of
// the first element it opens (1: the child of Document).
class SepaXmlText {
 public:
  explicit SepaXmlText(int depth, std::string buffer = {}) : buffer_(std::move(buffer)), depth_(depth) {
    buffer_.clear();
  }

  void raw(QByteArrayView text) { buffer_.append(text.data(), std::size_t(text.size())); }

  // "<name>" on a line of its own.
  void open(std::string_view name) {
    newLine(depth_++);
    buffer_.append(1, '<').append(name).append(1, '>');
  }
  // "</name>" on a line of its own, after the element's children.
  void close(std::string_view name) {
    newLine(--depth_);
    buffer_.append("</").append(name).append(1, '>');
  }
  // "<name>text</name>" on a line of its own.
  void leaf(std::string_view name, QStringView text) {
    newLine(depth_);
    buffer_.append(1, '<').append(name).append(1, '>');
    escaped(text, false);
    buffer_.append("</").append(name).append(1, '>');
  }
  void leaf(std::string_view name, QLatin1StringView text) {
    newLine(depth_);
    buffer_.append(1, '<').append(name).append(1, '>');
    buffer_.append(text.data(), std::size_t(text.size())).append("</").append(name).append(1, '>');
  }
  // "<name attribute="value">text</name>" on a line of its own.
  void leaf(std::string_view name, std::string_view attribute, QStringView value, QLatin1StringView text) {
    newLine(depth_);
    buffer_.append(1, '<').append(name).append(1, ' ').append(attribute).append("=\"");
    escaped(value, true);
    buffer_.append("\">").append(text.data(), std::size_t(text.size())).append("</").append(name).append(1, '>');
  }

  std::string& bytes() { return buffer_; }
  // True once a text held a character XML cannot carry: the message is then not to be used.
  bool invalidCharacter() const { return invalidCharacter_; }

 private:
  void newLine(int depth) {
    static constexpr char kIndentation[] = "\n                                ";
    static_assert(sizeof kIndentation > 2 * 12 + 1, "the deepest element's indentation");
    buffer_.append(kIndentation, std::size_t(1 + 2 * depth));
  }

  // Printable ASCII without markup characters goes as it is; anything else
  // takes the general way.
  void escaped(QStringView text, bool attribute) {
    for (const QChar c : text) {
      const char16_t u = c.unicode();
      if (u < 0x20 || u >= 0x80 || u == '<' || u == '>' || u == '&' || u == '"') {
        escapedInGeneral(text, attribute);
        return;
      }
    }
    for (const QChar c : text) buffer_.push_back(char(c.unicode()));
  }

  // Markup characters as entities, in attribute values also tab, CR and LF;
  // other control characters, lone surrogates and the non-characters U+FFFE
  // and U+FFFF cannot be written and make the message unusable.
  void escapedInGeneral(QStringView text, bool attribute) {
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      if (c.isSurrogate()) {
        // Only a pair of surrogates is a character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
          out += c;
          out += text[++i];
        } else {
          invalidCharacter_ = true;
        }
        continue;
      }
      switch (c.unicode()) {
        case u'<': out += QLatin1StringView("&lt;"); break;
        case u'>': out += QLatin1StringView("&gt;"); break;
        case u'&': out += QLatin1StringView("&amp;"); break;
        case u'"': out += QLatin1StringView("&quot;"); break;
        case u'\t': attribute ? out += QLatin1StringView("&#9;") : out += c; break;
        case u'\n': attribute ? out += QLatin1StringView("&#10;") : out += c; break;
        case u'\r': attribute ? out += QLatin1StringView("&#13;") : out += c; break;
        default:
          if (c.unicode() > 0x1f && c.unicode() < 0xfffe) {
            out += c;
          } else {
            invalidCharacter_ = true;
          }
      }
    }
    const QByteArray utf8 = out.toUtf8();
    buffer_.append(utf8.constData(), std::size_t(utf8.size()));
  }

  std::string buffer_;
  int depth_;
  bool invalidCharacter_ = false;
};

// Passes the text's bytes on to the device in large pieces; after a failed
// write nothing more is written.
class SepaXmlDevice {
 public:
  explicit SepaXmlDevice(QIODevice& device) : device_(device) {}

  void write(std::string_view bytes) {
    if (!failed_ && !bytes.empty() && device_.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
      failed_ = true;
    }
  }
  void flush(SepaXmlText& xml) {
    write(xml.bytes());
    xml.bytes().clear();
  }
  void flushIfFull(SepaXmlText& xml) {
    if (xml.bytes().size() >= kPiece) flush(xml);
  }
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kPiece = 1 << 20;

  QIODevice& device_;
  bool failed_ = false;
};

constexpr QLatin1StringView kSepaNotProvided("NOTPROVIDED");

void writeSepaAccount(SepaXmlText& xml, std::string_view element, const QString& iban) {
  xml.open(element);
  xml.open("Id");
  xml.leaf("IBAN", sepaIbanAsWritten(iban));
  xml.close("Id");
  xml.close(element);
}

// The agent by its BIC, or as not provided where there is none.
void writeSepaAgent(SepaXmlText& xml, std::string_view element, const QString& bic) {
  xml.open(element);
  xml.open("FinInstnId");
  if (bic.isEmpty()) {
    xml.open("Othr");
    xml.leaf("Id", kSepaNotProvided);
    xml.close("Othr");
  } else {
    xml.leaf("BICFI", bic);
  }
  xml.close("FinInstnId");
  xml.close(element);
}

void writeSepaParty(SepaXmlText& xml, std::string_view element, const QString& name) {
  xml.open(element);
  xml.leaf("Nm", name);
  xml.close(element);
}

// The amount's text in a fixed buffer: this runs once per payment.
class SepaAmountText {
 public:
  explicit SepaAmountText(qint64 tenThousandths) {
    static_assert(sizeof text_ > 21, "sign, 19 digits and the point");
    const bool negative = tenThousandths < 0;
    quint64 magnitude = negative ? 0 - quint64(tenThousandths) : quint64(tenThousandths);
    char* end = text_ + sizeof text_;
    char* at = end;
    int fraction = int(magnitude % 10000);
    magnitude /= 10000;
    int fractionDigits = 4;
    while (fractionDigits > 2 && fraction % 10 == 0) {
      fraction /= 10;
      --fractionDigits;
    }
    for (int n = 0; n < fractionDigits; ++n, fraction /= 10) *--at = char('0' + fraction % 10);
    *--at = '.';
    do {
      *--at = char('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--at = '-';
    view_ = QLatin1StringView(at, end);
  }
  SepaAmountText(const SepaAmountText&) = delete;
  SepaAmountText& operator=(const SepaAmountText&) = delete;
  QLatin1StringView view() const { return view_; }

 private:
  char text_[32];
  QLatin1StringView view_;
};

void writeSepaTransfer(SepaXmlText& xml, const SepaCreditTransfer& transfer) {
  xml.open("CdtTrfTxInf");
  xml.open("PmtId");
  xml.leaf("EndToEndId", kSepaNotProvided);
  xml.close("PmtId");
  xml.open("Amt");
  xml.leaf("InstdAmt", "Ccy", transfer.currency, SepaAmountText(transfer.amount).view());
  xml.close("Amt");
  if (!transfer.creditor.bic.isEmpty()) writeSepaAgent(xml, "CdtrAgt", transfer.creditor.bic);
  writeSepaParty(xml, "Cdtr", transfer.creditor.holderName);
  writeSepaAccount(xml, "CdtrAcct", transfer.creditor.iban);
  if (!sepaTextIsBlank(transfer.remittanceText)) {
    xml.open("RmtInf");
    xml.leaf("Ustrd", transfer.remittanceText);
    xml.close("RmtInf");
  }
  xml.close("CdtTrfTxInf");
}

// A payment block's elements before its transfers.
void writeSepaBatchOpening(SepaXmlText& xml, const QString& paymentInfoId, const SepaPaymentBatch& batch,
                           const SepaAccount& debtor) {
  xml.open("PmtInf");
  xml.leaf("PmtInfId", paymentInfoId);
  xml.leaf("PmtMtd", QLatin1StringView("TRF"));
  xml.leaf("NbOfTxs", QString::number(batch.transfers.size()));
  xml.leaf("CtrlSum", SepaAmountText(batch.controlSum).view());
  xml.open("PmtTpInf");
  xml.open("SvcLvl");
  xml.leaf("Cd", QLatin1StringView("SEPA"));
  xml.close("SvcLvl");
  xml.close("PmtTpInf");
  xml.open("ReqdExctnDt");
  xml.leaf("Dt", batch.executionDate.toString(Qt::ISODate));
  xml.close("ReqdExctnDt");
  writeSepaParty(xml, "Dbtr", debtor.holderName);
  writeSepaAccount(xml, "DbtrAcct", debtor.iban);
  writeSepaAgent(xml, "DbtrAgt", debtor.bic);
  xml.leaf("ChrgBr", QLatin1StringView("SLEV"));
}

// What the payment blocks of a message are written from.
struct SepaMessageParts {
  const SepaMessageHeader& header;
  const SepaAccount& debtor;
  const std::vector<SepaCreditTransfer>& transfers;
  const SepaPaymentOrder& order;
};

// The payments of the run with the openings and closings of their blocks; a
// run that begins inside a block begins one level deeper. With a device, the
// text goes there whenever a piece is full.
void writeSepaPayments(SepaXmlText& xml, const SepaMessageParts& parts, const SepaRun& run, SepaXmlDevice* device) {
  if (run.begin >= run.end) return;
  std::size_t position = run.begin;
  for (std::size_t n = parts.order.BatchAt(run.begin); position < run.end; ++n) {
    const SepaPaymentBatch& batch = parts.order.batches[n];
    const std::size_t first = parts.order.starts[n];
    const std::size_t end = first + batch.transfers.size();
    if (position == first) {
      writeSepaBatchOpening(xml, sepaPaymentInfoId(parts.header.messageId, n + 1), batch, parts.debtor);
    }
    for (; position < std::min(end, run.end); ++position) {
      writeSepaTransfer(xml, parts.transfers[batch.transfers[position - first]]);
      if (device) device->flushIfFull(xml);
    }
    if (position == end) xml.close("PmtInf");
  }
}

// A run's text as worker threads format it.
struct SepaRunText {
  std::string bytes;
  bool invalidCharacter = false;
};

// Formats the run into `text`, whose storage it keeps.
void formatSepaRun(const SepaMessageParts& parts, const SepaRun& run, SepaRunText& text) {
  // Below CstmrCdtTrfInitn, or below PmtInf in the middle of a block.
  const bool insideBatch = parts.order.starts[parts.order.BatchAt(run.begin)] != run.begin;
  SepaXmlText xml(insideBatch ? 3 : 2, std::move(text.bytes));
  writeSepaPayments(xml, parts, run, nullptr);
  text.bytes = std::move(xml.bytes());
  text.invalidCharacter = xml.invalidCharacter();
}

QString sepaBase36(quint64 number) { return QString::number(number, 36).toUpper(); }

}  // namespace

std::vector<SepaPaymentBatch> sepaPaymentBatches(const QDate& earliest,
                                                 const std::vector<SepaCreditTransfer>& transfers) {
  std::map<qint64, SepaPaymentBatch> byDay;
  for (std::size_t index = 0; index < transfers.size(); ++index) {
    const QDate wanted = transfers[index].executionDate;
    const QDate day = wanted.isValid() && wanted > earliest ? wanted : earliest;
    SepaPaymentBatch& batch = byDay[day.toJulianDay()];
    batch.executionDate = day;
    batch.transfers.push_back(index);
    batch.controlSum += transfers[index].amount;
  }
  std::vector<SepaPaymentBatch> batches;
  batches.reserve(byDay.size());
  for (auto& [day, batch] : byDay) batches.push_back(std::move(batch));
  return batches;
}

SepaPaymentOrder::SepaPaymentOrder(const QDate& earliest, const std::vector<SepaCreditTransfer>& transfers)
    : batches(sepaPaymentBatches(earliest, transfers)) {
  starts.reserve(batches.size());
  for (const SepaPaymentBatch& batch : batches) {
    starts.push_back(payments);
    payments += batch.transfers.size();
  }
}

std::size_t SepaPaymentOrder::BatchAt(std::size_t position) const {
  return std::size_t(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
}

QString newSepaMessageId(const QDateTime& now) {
  static std::atomic<quint32> running{0};
  // 17 + 1 + at most 5 (a process ID below 36^5) + 1 + at most 4 characters.
  const quint32 number = ++running % (36u * 36u * 36u * 36u);
  return QStringLiteral("%1-%2-%3")
      .arg(now.toString(QStringLiteral("yyyyMMddHHmmsszzz")), sepaBase36(quint64(::getpid()) % 60466176u), sepaBase36(number));
}

QString sepaPaymentInfoId(const QString& messageId, std::size_t number) {
  return messageId + QLatin1Char('-') + sepaBase36(number);
}

QString formatSepaAmount(qint64 tenThousandths) { return SepaAmountText(tenThousandths).view(); }

QString sepaIbanAsWritten(const QString& iban) {
  const auto small = [](QChar c) { return c >= u'a' && c <= u'z'; };
  if (std::none_of(iban.begin(), iban.end(), small)) return iban;
  QString written = iban;
  for (QChar& c : written) {
    if (small(c)) c = QChar(c.unicode() - u'a' + u'A');
  }
  return written;
}

bool sepaTextIsBlank(QStringView text) {
  for (const QChar c : text) {
    if (!c.isSpace()) return false;
  }
  return true;
}

QByteArray writeSepaMessage(const SepaMessageHeader& header, const SepaAccount& debtor,
                            const std::vector<SepaCreditTransfer>& transfers) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  writeSepaMessage(buffer, header, debtor, transfers);
  return bytes;
}

bool writeSepaMessage(QIODevice& device, const SepaMessageHeader& header, const SepaAccount& debtor,
                      const std::vector<SepaCreditTransfer>& transfers) {
  const SepaPaymentOrder order(header.executionDate, transfers);
  qint64 controlSum = 0;
  for (const SepaPaymentBatch& batch : order.batches) controlSum += batch.controlSum;

  const QByteArray namespaceUri = SepaFormat::Pain00100109().namespaceUri.toUtf8();
  SepaXmlDevice out(device);
  SepaXmlText xml(1);
  xml.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"");
  xml.raw(namespaceUri);
  xml.raw("\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"");
  xml.raw(namespaceUri);
  xml.raw(" pain.001.001.09.xsd\">");
  xml.open("CstmrCdtTrfInitn");

  xml.open("GrpHdr");
  xml.leaf("MsgId", header.messageId);
  xml.leaf("CreDtTm", header.createdAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
  xml.leaf("NbOfTxs", QString::number(transfers.size()));
  xml.leaf("CtrlSum", SepaAmountText(controlSum).view());
  writeSepaParty(xml, "InitgPty", debtor.holderName);
  xml.close("GrpHdr");

  const SepaMessageParts parts{header, debtor, transfers, order};
  bool invalidCharacter = false;
  const bool inRuns = takeSepaRunsInOrder<SepaRunText>(
      order.payments, [&parts](const SepaRun& run, SepaRunText& text) { formatSepaRun(parts, run, text); },
      [&](SepaRunText& run) {
        out.flush(xml);
        out.write(run.bytes);
        invalidCharacter = invalidCharacter || run.invalidCharacter;
        return !out.failed();
      });
  if (!inRuns) writeSepaPayments(xml, parts, {0, order.payments}, &out);

  xml.close("CstmrCdtTrfInitn");
  xml.raw("\n</Document>\n");
  out.flush(xml);
  return !out.failed() && !invalidCharacter && !xml.invalidCharacter();
}

}  // namespace platform::banking
