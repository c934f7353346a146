/*
 * Implements a SEPA credit transfer message that is either built from a header, a debtor and
 * transfers, or loaded from a file. Whether loaded_ is set decides which source the methods use: a
 * loaded message keeps its original bytes and refuses changes, while a built one is written out
 * anew when its bytes are needed. An attached order segment receives the message bytes; changes
 * only mark it outdated, and OrderSegment brings it up to date. The two supported formats, which
 * also tell how a loaded file is recognised and read, are defined at the end.
 */
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/WinError.h"
#include "platform/banking/BACAccount.h"
#include "platform/banking/BACSepaMessage.h"
#include "platform/banking/BankingError.h"
#include "platform/banking/SepaMessageVerifier.h"
#include "platform/banking/SepaMessageWriter.h"
#include "platform/banking/SepaXmlTree.h"

#include <QFile>

#include <optional>

namespace platform::banking {

namespace {

const QString kSegmentMessageElement = QStringLiteral("SEPApainMessage1");

// Collects the writer's many small pieces into large writes of the file.
class AtomicFileDevice final : public QIODevice {
 public:
  explicit AtomicFileDevice(AtomicFile& file) : file_(file) {
    buffer_.reserve(kChunk);
    open(QIODevice::WriteOnly);
  }
  // The buffer is emptied even when the write fails, so a failed flush cannot be repeated and the
  // caller has to give up the file.
  bool flushAll() {
    const bool written = buffer_.isEmpty() || file_.write(buffer_);
    buffer_.clear();
    return written;
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  // What is buffered goes out before a large piece, or the bytes would land in the wrong order:
  // with 10 bytes waiting, a piece of 300,000 exceeds the limit of 262,144, so the 10 are written
  // first and the piece follows directly. Smaller pieces are appended, and the buffer is flushed
  // once it reaches 1 MiB. -1 reports a failed write to the writer.
  qint64 writeData(const char* data, qint64 size) override {
    // Large pieces (the runs formatted by other threads) go to the file as they are.
    if (size >= kChunk / 4) return flushAll() && file_.write(data, size) ? size : -1;
    buffer_.append(data, size);
    if (buffer_.size() >= kChunk && !flushAll()) return -1;
    return size;
  }

 private:
  static constexpr qsizetype kChunk = 1 << 20;
  AtomicFile& file_;
  QByteArray buffer_;
};

class SepaMessage final : public BACSepaMessage {
 public:
  // One clock reading supplies the identifier, the creation time and the execution date, so they
  // agree even around midnight. The header stays the same for every later save of a built message.
  SepaMessage() {
    const QDateTime now = Clock::current().now();
    header_ = {newSepaMessageId(now), now, now.date()};
  }

  void Load(const QString& fileName) override {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
      throw EBankingError(QStringLiteral("Die SEPA-Datei \"%1\" kann nicht gelesen werden: %2").arg(fileName, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    SepaXmlElement document = parseSepaXml(bytes);
    const SepaFormat* format = formatOf(document);
    if (!format) {
      throw EBankingError(QStringLiteral("Die Datei \"%1\" enthält keine SEPA-Überweisungen (pain.001.001.09 oder "
                                         "pain.001.001.02).")
                              .arg(fileName));
    }
    // Assigned only after reading and recognising the file, so a failed load leaves the earlier
    // content in place. The bytes are kept beside the tree so that saving gives back the file
    // unchanged.
    loaded_ = Loaded{bytes, std::move(document), format};
    writeIntoSegment();
  }

  void Save(const QString& fileName) const override { Save(fileName, AtomicFile::Options{}); }
  void SaveNew(const QString& fileName) const override {
    AtomicFile::Options options;
    options.failIfExists = true;
    Save(fileName, options);
  }
  void Save(const QString& fileName, const AtomicFile::Options& options) const override {
    const int code = loaded_ ? writeFileAtomically(fileName, loaded_->bytes, options) : stream(fileName, options);
    if (code != 0) {
      throw EBankingError(QStringLiteral("Die SEPA-Datei \"%1\" konnte nicht gespeichert werden: %2 (Fehler %3)")
                              .arg(fileName, GetSystemErrorText(code))
                              .arg(code));
    }
  }

  const SepaFormat& Format() const override { return loaded_ ? *loaded_->format : SepaFormat::Pain00100109(); }

  // For a loaded message the debtor comes from the first payment block only; without a block the
  // account is empty. The name of the BIC element depends on the format, BICFI or BIC.
  SepaAccount DebtorAccount() const override {
    if (!loaded_) return debtor_;
    const SepaXmlElement* payments = loadedMessage().child(QStringLiteral("PmtInf"));
    if (!payments) return {};
    const SepaXmlElement* institution = payments->child(QStringLiteral("DbtrAgt"));
    institution = institution ? institution->child(QStringLiteral("FinInstnId")) : nullptr;
    const SepaXmlElement* bic = institution ? institution->child(loaded_->format->bicElement) : nullptr;
    return {payments->valueAt({"Dbtr", "Nm"}), payments->valueAt({"DbtrAcct", "Id", "IBAN"}),
            bic ? bic->stringValue() : QString()};
  }

  using BACSepaMessage::SetDebtorAccount;
  void SetDebtorAccount(const SepaAccount& account) override {
    refuseChangeOfLoadedMessage();
    debtor_ = account;
    segmentOutdated_ = true;
  }

  void ReserveCreditTransfers(int count) override {
    // The check for a positive count matters because a negative one would turn into a huge size. A
    // loaded message ignores the hint instead of refusing it.
    if (!loaded_ && count > 0) transfers_.reserve(std::size_t(count));
  }

  void AddCreditTransfer(const SepaCreditTransfer& transfer) override {
    refuseChangeOfLoadedMessage();
    transfers_.push_back(transfer);
    segmentOutdated_ = true;
  }

  void AddCreditTransfer(SepaCreditTransfer&& transfer) override {
    // Refusing comes before the move, so the caller's transfer is untouched when this throws.
    refuseChangeOfLoadedMessage();
    transfers_.push_back(std::move(transfer));
    segmentOutdated_ = true;
  }

  void AttachSegment(const std::shared_ptr<BACSegment>& segment) override {
    if (!segment) throw EBankingError(QStringLiteral("Es wurde kein Auftragssegment angegeben."));
    segment_ = segment;
    writeIntoSegment();
  }

  // A segment pointer the caller kept from AttachSegment can hold an older state after changes;
  // fetching the segment here refreshes it first.
  std::shared_ptr<BACSegment> OrderSegment() const override {
    if (segmentOutdated_) writeIntoSegment();
    return segment_;
  }

  int CreditTransferCount() const override {
    if (!loaded_) return int(transfers_.size());
    // Payments are added up over all blocks: two blocks with 3 and 2 transfers give 5.
    std::size_t count = 0;
    for (const SepaXmlElement* payments : loadedMessage().childrenNamed(QStringLiteral("PmtInf"))) {
      count += payments->childrenNamed(QStringLiteral("CdtTrfTxInf")).size();
    }
    return int(count);
  }

  QString XPathValue(const QString& path) const override {
    if (loaded_) return evaluateSepaPath(loaded_->document, path);
    // A built message is written and parsed again on each call, which is costly for many lookups
    // in a large one.
    return evaluateSepaPath(parseSepaXml(bytes()), path);
  }

  QString VerificationText() const override {
    const QStringList lines = loaded_ ? verifySepaMessage(loadedMessage(), *loaded_->format)
                                      : verifySepaMessage(header_, debtor_, transfers_);
    return lines.join(QStringLiteral("\r\n"));
  }

 private:
  struct Loaded {
    QByteArray bytes;
    SepaXmlElement document;
    const SepaFormat* format;
  };

  // The format of a Document element, by its message element and namespace;
  // nullptr when it is neither.
  static const SepaFormat* formatOf(const SepaXmlElement& document) {
    if (document.name != QLatin1String("Document")) return nullptr;
    for (const SepaFormat* format : {&SepaFormat::Pain00100109(), &SepaFormat::SepadePain00100102()}) {
      // The older files were also read without their namespace.
      const bool namespaceFits = document.namespaceUri == format->namespaceUri ||
                                 (document.namespaceUri.isEmpty() && *format == SepaFormat::SepadePain00100102());
      if (namespaceFits && document.child(format->messageElement)) return format;
    }
    return nullptr;
  }

  // Call only while loaded_ is set. The child exists because formatOf accepts a document only when
  // it contains the message element of the format.
  const SepaXmlElement& loadedMessage() const { return *loaded_->document.child(loaded_->format->messageElement); }

  // Writes the message into the file as it is made, so that a large one is
  // never held whole in memory; 0 or the error code.
  int stream(const QString& fileName, const AtomicFile::Options& options) const {
    AtomicFile file(fileName, options);
    if (const int code = file.open(); code != 0) return code;
    AtomicFileDevice device(file);
    // The final flush has to precede the commit, or the pieces still in the buffer would be
    // missing from the file.
    if (!writeSepaMessage(device, header_, debtor_, transfers_) || !device.flushAll()) {
      // The writer can fail without an error recorded by the file; returning that 0 would make
      // Save report success.
      return file.error() != 0 ? file.error() : ERROR_WRITE_FAULT;
    }
    return file.commit();
  }

  QByteArray bytes() const { return loaded_ ? loaded_->bytes : writeSepaMessage(header_, debtor_, transfers_); }

  // Writing the whole message at every added payment would make building a
  // large message quadratic, so changes only mark the segment outdated.
  void writeIntoSegment() const {
    if (segment_) segment_->SetElementBytes(kSegmentMessageElement, 1, bytes());
    // Cleared even without a segment: nothing is lost, since AttachSegment writes the current
    // message itself.
    segmentOutdated_ = false;
  }

  void refuseChangeOfLoadedMessage() const {
    if (loaded_) throw EBankingError(QStringLiteral("Eine geladene SEPA-Nachricht kann nicht geändert werden."));
  }

  SepaMessageHeader header_;
  SepaAccount debtor_;
  std::vector<SepaCreditTransfer> transfers_;
  std::optional<Loaded> loaded_;
  std::shared_ptr<BACSegment> segment_;
  // Mutable because the const OrderSegment rewrites the segment and clears this mark.
  mutable bool segmentOutdated_ = false;
};

}  // namespace

// The static object lives until the program ends, so the pointer kept in Loaded and the references
// handed out by Format stay valid.
const SepaFormat& SepaFormat::Pain00100109() {
  static const SepaFormat format{QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.09"),
                                 QStringLiteral("CstmrCdtTrfInitn"),
                                 QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.09"),
                                 QStringLiteral("BICFI")};
  return format;
}

const SepaFormat& SepaFormat::SepadePain00100102() {
  static const SepaFormat format{QStringLiteral("urn:sepade:xsd:pain.001.001.02"), QStringLiteral("pain.001.001.02"),
                                 QStringLiteral("sepade.pain.001.001.02.xsd"), QStringLiteral("BIC")};
  return format;
}

SepaAccount SepaAccount::From(const BACAccount& account) {
  return {account.HolderName(), account.IBAN(), account.BIC()};
}

std::shared_ptr<BACSepaMessage> CreateBACSepaMessage() { return std::make_shared<SepaMessage>(); }

}  // namespace platform::banking
