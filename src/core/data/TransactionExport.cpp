// The payment-file export of TTransactionData: DTAUS, DTAZV and SEPA files of
// listed orders, and the mail variants.
//
// Every export reads all its orders and builds the file beside its final
// name before anything is moved into place: a refused order leaves no file
// behind. The SEPA file and the debit part of a DTAUS file are built in
// memory; the DTAZV file and the credit part of a DTAUS file go to the
// temporary file in pieces while their records are formatted. The file then
// takes its place in one rename
// (replacing a file there only when the caller allowed it); the cover sheets
// come last, so a printer problem never costs a file that is already
// complete.

#include "core/data/TransactionInfo.h"

#include "common/controls/ProgressIndicator.h"
#include "common/support/VantoUtils.h"
#include "core/banking/HBCIBanking.h"
#include "core/data/AccountInfo.h"
#include "core/data/CountryInfo.h"
#include "core/options/GOptions.h"
#include "core/paymentfiles/SepaText.h"
#include "core/paymentfiles/Utils.h"
#include "core/paymentfiles/VantoDTA.h"
#include "core/paymentfiles/VantoDTAZV.h"
#include "core/paymentfiles/Zip.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/MailHandOver.h"
#include "platform/PrintService.h"
#include "platform/WinError.h"
#include "platform/banking/BACAccount.h"
#include "platform/banking/BACBanking.h"
#include "platform/banking/BACSegment.h"
#include "platform/banking/BACSepaMessage.h"
#include "platform/banking/BankingError.h"
#include "platform/banking/SepaMessageWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCrLf = u"\r\n"_s;

QString alreadyExistsMessage(const QString& fileName) {
  return u"A file with the name \"%1\" already exists"_s.arg(fileName);
}

QString couldNotSaveMessage(const QString& fileName, const QString& error) {
  return u"Could not save transactions to \"%1\".\r\nThe system returned with the error: %2"_s.arg(fileName, error);
}

QString printerMessage(const QString& error) {
  return u"A problem occured while trying to print the report statements.\r\nThe printer returned: %1"_s.arg(error);
}

QString orderRefusedMessage(const TTransactionData& order, const QString& reason) {
  return u"The transaction to \"%1\" (ID %2) cannot be written to the file:\r\n%3"_s.arg(
      order.traRecipientName1, QString::number(order.ID()), reason);
}

// Thrown out of the loop over the orders to leave it early.
struct StopReading {};

// The listed orders an export leaves out: those processed since the list was
// made (another export took them) and those that fail their check.
class LeftOutOrders {
 public:
  // True when the order may go into the file; otherwise it is noted.
  bool Admit(const TTransactionData& order, const TExportOrderFacts& facts) {
    if (!order.traOpenProcess) {
      note(order, u"already processed"_s);
      return false;
    }
    if (facts.problems.isEmpty()) return true;
    note(order, facts.problems.split(kCrLf, Qt::SkipEmptyParts).join(u"; "_s));
    return false;
  }
  bool IsEmpty() const { return lines_.isEmpty(); }
  // Appended to the report of a written file.
  QString Report() const {
    return u"These transactions were left out of the file:"_s + kCrLf + lines_.join(kCrLf);
  }
  // The message when no listed order is left to write.
  QString NothingLeft() const {
    return u"No transaction was written: none of the listed transactions can go into the file."_s + kCrLf +
           lines_.join(kCrLf);
  }

 private:
  void note(const TTransactionData& order, const QString& reasons) {
    lines_ << u"\"%1\" (ID %2): %3"_s.arg(order.traRecipientName1, QString::number(order.ID()), reasons);
  }

  QStringList lines_;
};

// The file's report, then the orders left out.
QString withLeftOut(const QString& report, const LeftOutOrders& leftOut) {
  return leftOut.IsEmpty() ? report : report + kCrLf + kCrLf + leftOut.Report();
}

// The progress window of one export; closed on every path.
class ExportProgress {
 public:
  explicit ExportProgress(int count) : indicator_(NewProgressIndicator()) {
    indicator_->SetMax(count);
    indicator_->Show();
  }
  ~ExportProgress() { indicator_->Close(); }
  ExportProgress(const ExportProgress&) = delete;
  ExportProgress& operator=(const ExportProgress&) = delete;

  // One order done; true when the user asked to stop.
  bool Step() {
    indicator_->StepIt();
    return indicator_->IsCancelled();
  }

 private:
  std::unique_ptr<IProgressIndicator> indicator_;
};

// The refusals every export shares, in order: an existing target, no IDs,
// an entry that is no ID, a sender account unfit for the kind. On a refusal
// the message is set and nullopt returned.
struct ListedIds {
  QStringList texts;  // trimmed, without empty entries
  QList<qint64> numbers;
};

std::optional<ListedIds> checkedIds(TTransactionData& context, TTransactionType kind, const QString& fileName,
                                    const QStringList& list, bool replace, QString& message) {
  const QFileInfo target(fileName);
  if ((target.exists() || target.isSymLink()) && !(replace && target.isFile())) {
    message = alreadyExistsMessage(fileName);
    return std::nullopt;
  }
  QStringList ids;
  ids.reserve(list.size());
  for (const QString& entry : list) {
    const QString id = entry.trimmed();
    if (!id.isEmpty()) ids << id;
  }
  if (ids.isEmpty()) {
    message = u"No open transactions found."_s;
    return std::nullopt;
  }
  std::optional<QList<qint64>> numbers = TransactionIds(ids);
  if (!numbers) {
    for (const QString& id : ids) {
      if (!TransactionIds({id})) {
        message = u"The list of transactions holds \"%1\", which is no transaction ID."_s.arg(id);
        break;
      }
    }
    return std::nullopt;
  }
  const QString problems = context.GetAccount().ValidateForTransaction(kind);
  if (!problems.isEmpty()) {
    message = problems;
    return std::nullopt;
  }
  return ListedIds{ids, *std::move(numbers)};
}

// A number of digits only (blanks around allowed), as the writers read it.
std::optional<qint64> digitsNumber(const QString& text) {
  const QStringView trimmed = QStringView(text).trimmed();
  if (trimmed.isEmpty() || trimmed.size() > 18) return std::nullopt;
  qint64 value = 0;  // 18 digits at most: no overflow
  for (const QChar c : trimmed) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

// True when a name cleaned for a file keeps a character: always when it
// holds a Latin letter or a digit, which every file's character set has.
template <typename Clean>
bool keepsACharacter(const QString& name, Clean clean) {
  const auto letterOrDigit = [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
  };
  if (std::any_of(name.cbegin(), name.cend(), letterOrDigit)) return true;
  return !clean(name).trimmed().isEmpty();
}

// The sender's account number and bank code as numbers; "" or the refusal.
QString senderNumbers(const TAccountData& account, qint64& accountNo, qint64& bankNo) {
  const std::optional<qint64> a = digitsNumber(account.AccountNo());
  if (!a) return u"The account number of the instructing party is not a number: \"%1\""_s.arg(account.AccountNo());
  const std::optional<qint64> b = digitsNumber(account.BankNo());
  if (!b) return u"The bank number of the instructing party is not a number: \"%1\""_s.arg(account.BankNo());
  accountNo = *a;
  bankNo = *b;
  return {};
}

// Every listed ID was read; "" or the refusal naming the first that was not.
// `read` holds the IDs read (in the order of reading, which is theirs).
QString missingOrder(const ListedIds& ids, std::vector<qint64>& read) {
  if (!std::is_sorted(read.begin(), read.end())) std::sort(read.begin(), read.end());
  const bool listedInOrder = std::is_sorted(ids.numbers.cbegin(), ids.numbers.cend());
  auto next = read.cbegin();  // a list in ID order is walked along with the IDs read
  for (qsizetype i = 0; i < ids.numbers.size(); ++i) {
    const qint64 id = ids.numbers[i];
    bool found = false;
    if (listedInOrder) {
      while (next != read.cend() && *next < id) ++next;
      found = next != read.cend() && *next == id;
    } else {
      found = std::binary_search(read.cbegin(), read.cend(), id);
    }
    if (!found) return u"The transaction with the ID %1 does not exist."_s.arg(ids.texts[i]);
  }
  return {};
}

// The IDs of the orders written, in file order, as the caller gets them
// back: each as it was listed where that is its plain digits. The orders
// come in ID order; where the list names them in that order too and every
// listed order from the first on is written, the listed texts themselves
// are the answer, and no list of many thousand IDs is made anew.
class WrittenIds {
 public:
  explicit WrittenIds(const ListedIds& listed) : listed_(listed) {}

  void Add(qint64 id) {
    if (onlyListedOnes_) {
      if (listedOnes_ < listed_.numbers.size() && listed_.numbers[listedOnes_] == id &&
          isPlain(listed_.texts[listedOnes_])) {
        ++listedOnes_;
        return;
      }
      others_ = listed_.texts.first(listedOnes_);
      onlyListedOnes_ = false;
    }
    others_ << textOf(id);
  }

  QStringList List() const {
    if (!onlyListedOnes_) return others_;
    return listedOnes_ == listed_.texts.size() ? listed_.texts : listed_.texts.first(listedOnes_);
  }

 private:
  static bool isPlain(const QString& digits) { return digits.size() == 1 || digits.front() != u'0'; }

  QString textOf(qint64 id) {
    while (searchedTo_ < listed_.numbers.size() && listed_.numbers[searchedTo_] < id) ++searchedTo_;
    if (searchedTo_ < listed_.numbers.size() && listed_.numbers[searchedTo_] == id &&
        isPlain(listed_.texts[searchedTo_])) {
      return listed_.texts[searchedTo_];
    }
    return TransactionIdText(id);
  }

  const ListedIds& listed_;
  bool onlyListedOnes_ = true;
  qsizetype listedOnes_ = 0;  // while only listed ones: how many from the first on
  QStringList others_;
  qsizetype searchedTo_ = 0;
};

// What reading the listed orders for one file gave.
struct ExportReading {
  QStringList written;  // the IDs of the orders handed to the writer, in file order
  LeftOutOrders leftOut;
  QString refusal;  // "" or why no file may be written
};

// The one loop of every export: reads each listed order once, in the list's
// order, leaves out what may not go into a file, and hands every other order
// to `write` with what was worked out of it (by `prepare` too, where the
// orders are read ahead), which returns "" or a refusal that stops the
// export. The user's Stop ends the reading: the file then holds the orders
// written so far. A listed order that cannot be read, or no order left to
// write, refuses it.
template <typename WriteOrder>
ExportReading readOrdersIntoFile(const ListedIds& ids, TTransactionType fileKind,
                                 const TTransactionData::TPrepareExportPayment& prepare, WriteOrder write) {
  ExportReading reading;
  std::vector<qint64> read;
  read.reserve(size_t(ids.numbers.size()));
  WrittenIds written(ids);
  bool cancelled = false;
  {
    ExportProgress progress(int(ids.numbers.size()));
    try {
      TTransactionData::ForEachTransactionToExport(ids.numbers, fileKind, [&](TTransactionData& order, TExportOrderFacts& facts) {
        read.push_back(order.ID());
        if (reading.leftOut.Admit(order, facts)) {
          if (QString refused = write(order, facts); !refused.isEmpty()) {
            reading.refusal = std::move(refused);
            throw StopReading{};
          }
          written.Add(order.ID());
        }
        if (progress.Step()) {
          cancelled = true;
          throw StopReading{};
        }
      }, prepare);
    } catch (const StopReading&) {
    }
  }
  reading.written = written.List();
  if (reading.refusal.isEmpty() && !cancelled) reading.refusal = missingOrder(ids, read);
  if (reading.refusal.isEmpty() && reading.written.isEmpty()) reading.refusal = reading.leftOut.NothingLeft();
  return reading;
}

// The hook that records a complete payment file with the orders it holds
// before it takes its name; none without a recorder.
std::function<int(const QString&, const struct stat&)> recordingHook(const TPaymentFileRecorder& recorder,
                                                                      const QStringList& ids) {
  if (!recorder) return {};
  return [recorder, ids](const QString& target, const struct stat& file) { return recorder(target, file, ids); };
}

// A payment file written in pieces to a temporary file beside its final name
// (created with the first piece) and moved into place by Commit in one
// rename, replacing an existing file only when asked to. Without a Commit
// nothing is left behind. Failures are reported by Commit.
class StreamedPaymentFile {
 public:
  StreamedPaymentFile(const QString& fileName, bool replace, const QString& logPrefix)
      : fileName_(fileName), replace_(replace), logPrefix_(logPrefix) {}

  void Write(QByteArrayView bytes) {
    if (!opened_) open();
    // A failed write is kept by the file and reported by Commit.
    if (file_) file_->write(bytes.data(), bytes.size());
  }

  // Writes `rest`, syncs, records the file with the orders `ids` and renames
  // it into place; "" or the message of the failure.
  QString Commit(QByteArrayView rest, const TPaymentFileRecorder& recorder, const QStringList& ids) {
    Write(rest);
    if (!folderError_.isEmpty()) {
      DebugLog(logPrefix_ + fileName_ + u" "_s + folderError_);
      return couldNotSaveMessage(fileName_, folderError_);
    }
    beforeRename_ = recordingHook(recorder, ids);
    int code = file_->error();
    if (code == 0) code = file_->commit();
    if (code == 0) return {};
    // Another program put a file there since the check: it is kept.
    if (code == platform::ERROR_FILE_EXISTS || code == platform::ERROR_ALREADY_EXISTS)
      return alreadyExistsMessage(fileName_);
    const QString error = platform::GetSystemErrorText(code);
    DebugLog(logPrefix_ + fileName_ + u" "_s + error);
    return couldNotSaveMessage(fileName_, error);
  }

 private:
  void open() {
    opened_ = true;
    const QFileInfo target(fileName_);
    if (!QDir().mkpath(target.absolutePath())) {
      folderError_ = u"The folder \"%1\" cannot be created."_s.arg(target.absolutePath());
      return;
    }
    platform::AtomicFile::Options options;
    options.failIfExists = !replace_;
    // Set by Commit, once the orders in the file are known.
    options.beforeRename = [this](const QString& renamedTo, const struct stat& file) {
      return beforeRename_ ? beforeRename_(renamedTo, file) : 0;
    };
    file_ = std::make_unique<platform::AtomicFile>(fileName_, options);
    file_->open();  // a failure stays in error()
  }

  QString fileName_;
  bool replace_;
  QString logPrefix_;
  bool opened_ = false;
  QString folderError_;
  std::function<int(const QString&, const struct stat&)> beforeRename_;
  std::unique_ptr<platform::AtomicFile> file_;
};

// The number of a DTAZV file, taken from the settings when the file is
// started (stored at once, so that no other file gets it) and given back
// unless Keep says that the file was written with it: an export that writes
// no file takes no number.
class DtazvFileNumber {
 public:
  DtazvFileNumber() = default;
  DtazvFileNumber(const DtazvFileNumber&) = delete;
  DtazvFileNumber& operator=(const DtazvFileNumber&) = delete;
  ~DtazvFileNumber() {
    if (!taken_) return;
    try {
      GetGlobalOptions().DtaZVOptions()->GiveBackIncrementalID(*taken_);
    } catch (const std::exception& e) {
      DebugLog(u"The DTAZV file number %1 could not be given back: "_s.arg(*taken_) + QString::fromUtf8(e.what()));
    }
  }

  int Take() {
    taken_ = GetGlobalOptions().DtaZVOptions()->GetNextIncrementalID();
    return *taken_;
  }
  void Keep() { taken_.reset(); }

 private:
  std::optional<int> taken_;
};

// The size of the pieces a streamed file is written in.
constexpr qsizetype kStreamedPieceBytes = qsizetype(1) << 20;

// The cover sheets of the writers; the printer's message is added to the
// report. On the PDF-file printer they go into PDF files beside the payment
// file, named after it, and the report names them.
template <typename Writer>
void printCoverSheets(const std::vector<Writer*>& writers, const QString& paymentFile, int numberReports,
                      QString& message) {
  if (numberReports <= 0) return;
  const bool toPdfFile = platform::PrintService::printsToPdfFile();
  try {
    for (std::size_t part = 0; part < writers.size(); ++part) {
      Writer* writer = writers[part];
      const QString pdf = paymentFile + (part == 0 ? QString() : u"-%1"_s.arg(part + 1)) + u".pdf"_s;
      writer->setAnzahlBegleitzettel(quint32(numberReports));
      writer->setCoverSheetPdfFile(pdf);
      writer->PrintBegleitzettel();
      if (toPdfFile) message += kCrLf + u"The cover sheets were written to \"%1\"."_s.arg(pdf);
    }
  } catch (const EPrinter& e) {
    DebugLog(u"Printing Problem "_s + e.Message());
    message += kCrLf + printerMessage(e.Message());
  }
}

// The credit transfer of an order to a SEPA file, paid to `bic`.
platform::banking::SepaCreditTransfer sepaTransferOf(const TTransactionData& order, const TExportOrderFacts& facts,
                                                     const QString& bic) {
  platform::banking::SepaCreditTransfer transfer;
  transfer.creditor = {facts.sepaName, order.traIBAN, bic};
  transfer.amount = Currency::fromCents(order.traAmount.cents(CentRounding::HalfAwayFromZero)).raw();
  transfer.currency = order.traCurrency;
  transfer.remittanceText = facts.sepaPurpose;
  transfer.executionDate = order.traTransactionDate.date();
  return transfer;
}

// An amount as the locale writes money: "1.234,56 €" for German users.
QString currencyText(Currency amount) {
  const QLocale locale;
  const QString one = locale.toString(1.0, 'f', 2);
  QString pattern = locale.toCurrencyString(1.0, locale.currencySymbol(), 2);
  const qsizetype at = pattern.indexOf(one);
  if (at < 0) return amount.format(locale, 2, true);
  return pattern.replace(at, one.size(), amount.format(locale, 2, true));
}

}  // namespace

// ---------------------------------------------------------------- DTAUS

bool TTransactionData::WriteDTAFile(const QString& pFileName, QStringList& pTransactionList, QString& pResultMessage,
                                    int pNumberReports) {
  const QStringList listed = pTransactionList;
  pTransactionList.clear();
  const std::optional<ListedIds> ids =
      checkedIds(*this, traDTA, pFileName, listed, replaceExistingFile_, pResultMessage);
  if (!ids) return false;
  TAccountData& account = GetAccount();
  qint64 senderAccount = 0, senderBank = 0;
  if (const QString refused = senderNumbers(account, senderAccount, senderBank); !refused.isEmpty()) {
    pResultMessage = refused;
    return false;
  }

  const QFileInfo target(pFileName);
  TVantoDTA credits, debits;
  // The credit part comes first in the file: it goes there in pieces while
  // it is formatted; the debit part follows it from memory.
  StreamedPaymentFile file(pFileName, replaceExistingFile_, u"Saving DTA File to : "_s);
  credits.setChunkSink([&file](QByteArrayView bytes) { file.Write(bytes); }, kStreamedPieceBytes);
  for (TVantoDTA* writer : {&credits, &debits}) {
    writer->setPath(target.absolutePath());
    writer->setFileName(target.fileName());  // chooses how umlauts are written
    writer->setAuftraggeberName(account.ClientName1());
    writer->setAuftraggeberKontoNr(senderAccount);
    writer->setAuftraggeberBLZ(senderBank);
    writer->setZentralbank(account.CentralBank());
    writer->setValidateData(false);
    writer->setShowWarnings(false);
  }
  debits.setLastschriften(true);
  // Both parts format their records alike but for the text key.
  const TVantoDTA::TCRecordLayout layout = credits.CRecordLayout();
  const auto cleanedName = [&layout](const QString& name) { return TVantoDTA::RemoveInvalidChars(layout, name); };
  // The reason an order cannot go into the file, or "".
  const auto refusal = [&](const TTransactionData& order, const std::optional<qint64>& konto,
                           const std::optional<qint64>& blz) -> QString {
    if (!konto) return u"The account number is empty or not a number."_s;
    if (!blz) return u"The bank number is empty or not a number."_s;
    if (order.traAmount.cents(CentRounding::HalfAwayFromZero) == 0) return u"The amount is 0."_s;
    if (!keepsACharacter(order.traRecipientName1, cleanedName))
      return u"The name of the recipient holds no character the file can carry."_s;
    return {};
  };
  const auto prepare = [&](const TTransactionData& order, TExportOrderFacts& facts) {
    const std::optional<qint64> konto = digitsNumber(facts.accountNo);
    const std::optional<qint64> blz = digitsNumber(facts.bankNo);
    if (!refusal(order, konto, blz).isEmpty()) return;
    if (auto payment = TVantoDTA::PreparePayment(layout, order.traRecipientName1, *konto, *blz, order.traAmount,
                                                 facts.purposeLines)) {
      facts.payment = std::move(*payment);
    }
  };

  std::vector<TVantoDTA*> started;  // in the order their parts go into the file
  int taken = 0;
  // The orders of a file mostly share their kind and text key.
  struct {
    TTransactionType kind = traUnknown;
    QString key;
    TExtendedTransactionType type = xtraCredit;
  } lastType;
  ExportReading reading = readOrdersIntoFile(*ids, traDTA, prepare, [&](TTransactionData& order, const TExportOrderFacts& facts) -> QString {
    if (order.traKind != lastType.kind || order.traExtendedType != lastType.key || lastType.key.isNull()) {
      lastType = {order.traKind, order.traExtendedType, order.GetExtendedType()};
    }
    const TExtendedTransactionType type = lastType.type;
    const bool debit = type == xtraDebit || type == xtraDebitMandate;
    TVantoDTA& writer = debit ? debits : credits;
    const auto* prepared = std::get_if<TVantoDTA::TPreparedPayment>(&facts.payment);
    std::optional<qint64> konto, blz;
    if (!prepared) {
      konto = digitsNumber(facts.accountNo);
      blz = digitsNumber(facts.bankNo);
      if (const QString reason = refusal(order, konto, blz); !reason.isEmpty()) return orderRefusedMessage(order, reason);
    }
    if (debit) writer.setAbbuchungsauftrag(type == xtraDebitMandate);
    writer.SetTextschluessel(order.traExtendedType);
    if (std::find(started.begin(), started.end(), &writer) == started.end()) {
      // The bytes of this part are sized at once for the orders still to come.
      writer.setExpectedPayments(int(ids->numbers.size()) - taken);
      try {
        writer.Start();
      } catch (const Exception& e) {
        return couldNotSaveMessage(pFileName, e.Message());
      }
      started.push_back(&writer);
    }
    try {
      if (prepared) {
        writer.BookPrepared(*prepared);
      } else {
        // The purpose as lines of 27 (the writer pads them).
        writer.Buchung(order.traRecipientName1, *konto, *blz, order.traAmount, QStringList(facts.purposeLines));
      }
    } catch (const Exception& e) {
      return orderRefusedMessage(order, e.Message());
    }
    ++taken;
    return {};
  });
  if (!reading.refusal.isEmpty()) {
    pResultMessage = reading.refusal;
    return false;
  }
  // The credit part comes first, whichever part was started first.
  if (started.size() == 2 && started.front() == &debits) std::swap(started.front(), started.back());

  QByteArray bytes;
  try {
    for (TVantoDTA* writer : started) {
      // Finish completes the part in memory; the file is written below, whole.
      writer->setFileName(QString());
      writer->Finish();
      writer->setFileName(target.fileName());
      bytes += writer->GetDataString();
    }
  } catch (const Exception& e) {
    DebugLog(u"Saving DTA File to : "_s + pFileName + u" "_s + e.Message());
    pResultMessage = couldNotSaveMessage(pFileName, e.Message());
    return false;
  }
  if (const QString failed = file.Commit(bytes, paymentFileRecorder_, reading.written); !failed.isEmpty()) {
    pResultMessage = failed;
    return false;
  }
  QStringList reports;
  for (TVantoDTA* writer : started) reports << writer->GetReport();
  pResultMessage = withLeftOut(reports.join(kCrLf), reading.leftOut);
  pTransactionList = reading.written;
  printCoverSheets(started, pFileName, pNumberReports, pResultMessage);
  return true;
}

// ---------------------------------------------------------------- DTAZV

bool TTransactionData::WriteDTAZVFile(const QString& pFileName, QStringList& pTransactionList,
                                      QString& pResultMessage, int pNumberReports) {
  const QStringList listed = pTransactionList;
  pTransactionList.clear();
  const std::optional<ListedIds> ids =
      checkedIds(*this, traEuStd, pFileName, listed, replaceExistingFile_, pResultMessage);
  if (!ids) return false;
  TAccountData& account = GetAccount();
  qint64 senderAccount = 0, senderBank = 0;
  if (const QString refused = senderNumbers(account, senderAccount, senderBank); !refused.isEmpty()) {
    pResultMessage = refused;
    return false;
  }

  const QFileInfo target(pFileName);
  DtazvFileNumber fileNumber;
  TVantoDTAZV writer;
  StreamedPaymentFile file(pFileName, replaceExistingFile_, u"Saving DTAZV File to : "_s);
  writer.setChunkSink([&file](QByteArrayView bytes) { file.Write(bytes); }, kStreamedPieceBytes);
  try {
    writer.setPath(target.absolutePath());
    writer.setFileName(target.fileName());
    writer.setValidateData(false);
    writer.setShowWarnings(false);
    // The account's currency: every order of the file is paid from it.
    writer.setWaehrungscode(account.Currency().isEmpty() ? u"EUR"_s : account.Currency());
    writer.setAuftraggeberName(account.ClientName1());
    writer.setAuftraggeberName2(account.ClientName2());
    writer.setAuftraggeberStrasse(account.Address1());
    writer.setAuftraggeberOrt(account.Address2());
    writer.setAuftraggeberKontoNr(senderAccount);
    writer.setAuftraggeberBLZ(senderBank);
    writer.setBundeslandschluessel(account.StateID());
    writer.setFirmennummer(account.CompanyID());
    writer.setIgnoreAmountAbove12500(account.AllowCurrencyChange());
    if (writer.Waehrungscode() == u"EUR"_s) writer.setZahlungsArtSchluessel(13);
    writer.setExpectedPayments(int(ids->numbers.size()));
    writer.Start(fileNumber.Take());
  } catch (const Exception& e) {
    DebugLog(u"Error during writing of DTAZV-file. "_s + e.Message());
    pResultMessage = u"Error during writing of DTAZV-file.\r\n%1"_s.arg(e.Message());
    return false;
  }

  // The reason an order cannot go into the file, or "".
  const auto refusal = [](const TTransactionData& order) -> QString {
    if (order.traAmount.cents(CentRounding::HalfToEven) == 0) return u"The amount is 0."_s;
    if (!keepsACharacter(order.traRecipientName1, &TVantoDTAZV::RemoveInvalidChars))
      return u"The name of the recipient holds no character the file can carry."_s;
    return {};
  };
  // Purpose lines 1 to 4 of 35 characters, taken from one formatting of the purpose.
  const auto purposeLines = [](const TExportOrderFacts& facts) {
    QStringList lines = facts.purposeLines;
    lines.resize(TVantoDTAZV::kMaxPurposeLines);
    return lines;
  };
  const TVantoDTAZV::TTRecordLayout layout = writer.TRecordLayout();
  const QHash<int, QString> countryCodes = TCountryData::CodesById(Connection());
  const auto prepare = [&](const TTransactionData& order, TExportOrderFacts& facts) {
    // A BIC to be looked up, or a country not in the table, is left to the writing.
    const auto country = countryCodes.constFind(order.traCountryCode);
    if (country == countryCodes.cend() || order.BICIsLookedUp()) return;
    if (!refusal(order).isEmpty()) return;
    if (auto payment = TVantoDTAZV::PreparePayment(
            layout, order.traBIC, order.traIBAN, order.traRecipientName1, order.traRecipientName2, order.traAddress1,
            order.traAddress2, *country, order.traAmount, purposeLines(facts), order.traTransactionDate.date(),
            QString(), QString(), order.traCurrency)) {
      facts.payment = std::move(*payment);
    }
  };

  ExportReading reading = readOrdersIntoFile(*ids, traEuStd, prepare, [&](TTransactionData& order, const TExportOrderFacts& facts) -> QString {
    const auto* prepared = std::get_if<TVantoDTAZV::TPreparedPayment>(&facts.payment);
    if (!prepared) {
      if (const QString reason = refusal(order); !reason.isEmpty()) return orderRefusedMessage(order, reason);
    }
    try {
      if (prepared) {
        writer.BookPrepared(*prepared);
      } else {
        QStringList lines = purposeLines(facts);
        writer.Buchung(order.GetBIC(), order.traIBAN, order.traRecipientName1, order.traRecipientName2,
                       order.traAddress1, order.traAddress2, order.GetCountry().Code(), order.traAmount, lines,
                       order.traTransactionDate.date(), QString(), QString(), order.traCurrency);
      }
    } catch (const Exception& e) {
      return orderRefusedMessage(order, e.Message());
    }
    return {};
  });
  if (!reading.refusal.isEmpty()) {
    pResultMessage = reading.refusal;
    return false;
  }

  try {
    writer.setFileName(QString());
    writer.Finish();
    writer.setFileName(target.fileName());
  } catch (const Exception& e) {
    DebugLog(u"Saving DTAZV File to : "_s + pFileName + u" "_s + e.Message());
    pResultMessage = couldNotSaveMessage(pFileName, e.Message());
    return false;
  }
  if (const QString failed = file.Commit(writer.GetDataString(), paymentFileRecorder_, reading.written);
      !failed.isEmpty()) {
    pResultMessage = failed;
    return false;
  }
  fileNumber.Keep();
  pResultMessage = withLeftOut(writer.GetReport(), reading.leftOut);
  pTransactionList = reading.written;
  printCoverSheets(std::vector<TVantoDTAZV*>{&writer}, pFileName, pNumberReports, pResultMessage);
  return true;
}

// ---------------------------------------------------------------- SEPA

bool TTransactionData::WriteSepaFile(const QString& pFileName, QStringList& pTransactionList, QString& pResultMessage,
                                     int /*pNumberReports*/) {
  namespace banking = platform::banking;
  const QStringList listed = pTransactionList;
  pTransactionList.clear();
  const std::optional<ListedIds> ids =
      checkedIds(*this, traSepa, pFileName, listed, replaceExistingFile_, pResultMessage);
  if (!ids) return false;
  TAccountData& account = GetAccount();

  const std::shared_ptr<banking::BACSepaMessage> message = banking::CreateBACSepaMessage();
  // The order segment is kept at hand: asking the message for it would write
  // the whole message into it, which nobody reads before the file is sent.
  const std::shared_ptr<banking::BACSegment> segment = GetHBCIBanking().GetBanking().CreateSegment(u"HKCCM"_s, 1);
  message->AttachSegment(segment);
  // A file for an account that is not online must not leave a banking
  // contact behind: its debtor comes from the account itself.
  banking::SepaAccount debtor =
      account.IsOnline() ? banking::SepaAccount::From(*account.GetHBCIAccount())
                         : banking::SepaAccount{account.ClientName1(), account.GetIBAN().remove(u' '), account.GetBIC()};
  debtor.holderName = SepaText(debtor.holderName).trimmed();
  message->SetDebtorAccount(debtor);

  message->ReserveCreditTransfers(int(ids->numbers.size()));
  // The transfer of an order whose BIC needs no look-up is made on the
  // reading thread: its texts are made and freed where they were read.
  const auto prepare = [](const TTransactionData& order, TExportOrderFacts& facts) {
    if (!order.BICIsLookedUp()) facts.payment = sepaTransferOf(order, facts, order.traBIC);
  };
  std::int64_t sumCents = 0;
  ExportReading reading = readOrdersIntoFile(*ids, traSepa, prepare, [&](TTransactionData& order, TExportOrderFacts& facts) -> QString {
    if (auto* prepared = std::get_if<banking::SepaCreditTransfer>(&facts.payment)) {
      message->AddCreditTransfer(std::move(*prepared));
    } else {
      message->AddCreditTransfer(sepaTransferOf(order, facts, order.GetBIC()));
    }
    sumCents += order.traAmount.cents(CentRounding::HalfAwayFromZero);
    return {};
  });
  if (!reading.refusal.isEmpty()) {
    pResultMessage = reading.refusal;
    return false;
  }
  const Currency sum = Currency::fromCents(sumCents);
  segment->SetElement(u"Summenfeld1"_s, u"Wert1"_s, banking::formatSepaAmount(sum.raw()).replace(u'.', u','));
  segment->SetElement(u"Summenfeld1"_s, u"Waehrung1"_s, account.Currency());

  const QFileInfo target(pFileName);
  if (!QDir().mkpath(target.absolutePath())) {
    pResultMessage = couldNotSaveMessage(pFileName, u"The folder \"%1\" cannot be created."_s.arg(target.absolutePath()));
    return false;
  }
  QString verification;
  try {
    verification = message->VerificationText();
  } catch (const banking::EBankingError& e) {
    DebugLog(u"Verifying SEPA: "_s + e.Message());
  }
  if (!verification.isEmpty()) {
    pResultMessage = verification;
    return false;
  }
  try {
    platform::AtomicFile::Options options;
    options.failIfExists = !replaceExistingFile_;
    options.beforeRename = recordingHook(paymentFileRecorder_, reading.written);
    message->Save(pFileName, options);
  } catch (const banking::EBankingError& e) {
    DebugLog(u"Saving SEPA File to : "_s + pFileName + u" "_s + e.Message());
    pResultMessage = QFileInfo::exists(pFileName) && !replaceExistingFile_ ? alreadyExistsMessage(pFileName)
                                                   : couldNotSaveMessage(pFileName, e.Message());
    return false;
  }
  // The debug copy is of a file that was written, never of a refused one.
  if (DebugMode) {
    QFile saved(pFileName);
    const int code = saved.open(QIODevice::ReadOnly) ? WriteDebugFile(pFileName + u".debug.xml"_s, saved.readAll())
                                                     : int(platform::ERROR_READ_FAULT);
    if (code != 0) DebugLog(u"Saving SEPA debug copy to : "_s + pFileName + u".debug.xml error "_s + QString::number(code));
  }

  pTransactionList = reading.written;
  pResultMessage = withLeftOut(QStringList{
      u"Filename: "_s + pFileName,
      u"Date: "_s + QLocale().toString(platform::Clock::current().today(), QLocale::ShortFormat),
      u"Number of transcations : "_s + QString::number(message->CreditTransferCount()),
      u"Sum of transactions : "_s + currencyText(sum),
      u"Transaction currency : EUR"_s,
      u"Total sum : "_s + currencyText(sum),
      u"Debitor IBAN : "_s + account.GetIBAN(),
      u"Debitor BIC : "_s + account.GetBIC(),
      u"Account currency : EUR"_s,
      u"Debitor : "_s + account.ClientName1() + u", "_s + account.Address2()}
                                   .join(kCrLf),
                               reading.leftOut);
  return true;
}

// ---------------------------------------------------------------- mail

namespace {

QString mailFailure(int result) {
  switch (result) {
    case platform::MAIL_USER_ABORT: return u"the mail was cancelled."_s;
    case platform::MAIL_E_LOGIN_FAILURE: return u"no mail program could be started."_s;
    case platform::MAIL_E_ATTACHMENT_NOT_FOUND:
    case platform::MAIL_E_ATTACHMENT_OPEN_FAILURE: return u"the file to attach could not be found."_s;
    default: return u"the mail program reported error %1."_s.arg(result);
  }
}

// Hands the written file to the mail program, packed first when the settings
// ask for it. The file stays written whatever happens here; the message says
// when it was not mailed and why.
void mailExportedFile(const QString& fileName, QString& message) {
  QString attachment = fileName;
  const TZipOptions* zip = GetGlobalOptions().ZipFile();
  if (zip->Enabled()) {
    const QFileInfo file(fileName);
    attachment = file.dir().filePath(file.completeBaseName() + u".zip"_s);
    QString why;
    if (!TZip::Files({fileName}, attachment, zip->Password(), zip->Method(), &why)) {
      message += kCrLf + u"The file was not mailed: it could not be packed. "_s + why;
      return;
    }
  }
  if (const int result = SendFileByMail(attachment); result != platform::MAIL_SUCCESS) {
    message += kCrLf + u"The file was not mailed: "_s + mailFailure(result);
  }
}

}  // namespace

bool TTransactionData::SendDTAFileByMail(const QString& pFileName, QStringList& pTransactionList,
                                         QString& pResultMessage, int pNumberReports) {
  if (!WriteDTAFile(pFileName, pTransactionList, pResultMessage, pNumberReports)) return false;
  mailExportedFile(pFileName, pResultMessage);
  return true;
}

bool TTransactionData::SendDTAZVFileByMail(const QString& pFileName, QStringList& pTransactionList,
                                           QString& pResultMessage, int pNumberReports) {
  if (!WriteDTAZVFile(pFileName, pTransactionList, pResultMessage, pNumberReports)) return false;
  mailExportedFile(pFileName, pResultMessage);
  return true;
}
