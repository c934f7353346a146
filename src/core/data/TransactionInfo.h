#pragma once
// One payment order: a row of table Transactions. Besides the columns it
// knows how domestic orders keep account number and bank code inside the
// IBAN and BIC columns, resolves BICs through the bank directory, keeps the
// purpose as fixed-width lines, validates and cleans. The same class answers
// the questions about all orders of its sender account (open, processed,
// templates) and fills itself from pasted payment text.

#include "common/support/Currency.h"
#include "core/data/BaseData.h"
#include "core/data/PaymentFileJournal.h"
#include "core/data/TransactionExportRows.h"
#include "core/data/TransactionType.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class TAccountData;
class TCountryData;
enum class TImportResult;
class THBCIBlzBankInfo;
class TVantoDataSet;

inline const QString kTextTransaction = QStringLiteral("Transaction");
inline const QString kTextImportSummary = QStringLiteral("%1 transactions imported.");
inline const QString kTextImportSummaryRefused = QStringLiteral("%1 transactions imported, %2 rows refused:");
inline const QString kTextImportRowNotAnAmount = QStringLiteral("Row %1: \"%2\" is not an amount.");
inline const QString kTextImportMoreRefused = QStringLiteral("... and %1 more.");

// What an import of orders did: the orders stored and the rows refused,
// with the reasons of the first of them.
struct TImportSummary {
  static constexpr int kReasonsShown = 5;
  int imported = 0;
  int refused = 0;
  QStringList reasons;  // at most kReasonsShown
  // "2 transactions imported." or, with refused rows, the count of both and
  // one line per reason.
  QString Text() const;
};

inline const QString kTextRecipientNameEmpty = QStringLiteral("The name of the recipient may not be empty");
inline const QString kTextCityEmpty = QStringLiteral("The name of the city may not be empty");
inline const QString kTextIbanNotSet = QStringLiteral("The IBAN is not set");
inline const QString kTextIbanInvalid = QStringLiteral("The IBAN could not be correctly validated");
inline const QString kTextBicRequired = QStringLiteral("The BIC is required");
inline const QString kTextBicInvalid = QStringLiteral("The BIC could not be correctly validated");
inline const QString kTextAccountNoEmpty = QStringLiteral("The Account number may not be empty");
inline const QString kTextAccountNoInvalid = QStringLiteral("The Account number could not be correctly validated");
inline const QString kTextBankNoRequired = QStringLiteral("The Bank number is required");
inline const QString kTextBankNoInvalid = QStringLiteral("The Bank number must be exacly 8 digits");
inline const QString kTextAmountMinimum = QStringLiteral("Please enter a amount with a minimum of 1");
inline const QString kTextAmountRangeLarge = QStringLiteral("Please enter a amount between 1 and 999999999.99");
inline const QString kTextAmountRangeEuStd = QStringLiteral("Please enter a amount between 1 and 50000");
// %1: the length the purpose has in the file.
inline const QString kTextPurposeTooLongSepa =
    QStringLiteral("The reason for payment may not be longer than 140 characters; it has %1");
inline const QString kTextPurposeTooLongSpelledOut =
    QStringLiteral("The reason for payment may not be longer than 140 characters; with its umlauts and ß written "
                   "out as two letters each (ä as ae) it has %1");

// What the order lists show of a domestic order in its IBAN and BIC columns:
// the account number and the bank code the user typed.
QString DomesticAccountNo(const QString& pIban);
QString DomesticBankCode(const QString& pIban, const QString& pBic);

// A save or delete that found the order changed since the window read it.
inline const QString kTextOrderDeletedMeanwhile =
    QStringLiteral("This transaction was deleted in the meantime, in another window or program.");
inline const QString kTextOrderProcessedMeanwhile = QStringLiteral(
    "This transaction was written to a payment file in the meantime (processed on %1), in another window or program.");
inline const QString kTextOrderProcessedMeanwhileUndated = QStringLiteral(
    "This transaction was written to a payment file in the meantime, in another window or program.");
inline const QString kTextOrderChangedMeanwhile =
    QStringLiteral("This transaction was changed in the meantime, in another window or program.");
inline const QString kTextChangesNotSaved =
    QStringLiteral("Your changes were not saved. Do you want to save them as a new transaction, or discard them?");
inline const QString kTextSaveAsNewTransaction = QStringLiteral("Save as &New Transaction");
inline const QString kTextDiscardChanges = QStringLiteral("&Discard Changes");

class TTransactionData : public TBaseData {
 public:
  TTransactionData();
  ~TTransactionData() override;

  // ---- columns (traRecipientName1, traIBAN, traAccountID and traCountryCode
  // are best set through their setters; the caches follow them either way)
  TTransactionType traKind = traUnknown;
  QString traExtendedType;
  Currency traAmount;
  QString traPurpose1;
  QString traPurpose2;
  QString traPurpose3;
  QString traPurpose4;
  QDateTime traTransactionDate;
  bool traTemplate = true;
  bool traOpenProcess = true;
  QDateTime traOpenProcessDate;  // invalid: not processed
  QDateTime traCreationDate;
  int traAccountID = 0;
  QString traRecipientName1;
  QString traRecipientName2;
  QString traAddress1;
  QString traAddress2;
  QString traIBAN;  // without blanks; a domestic order's account number inside a German IBAN
  QString traBIC;   // a domestic order's bank code as "///" + code
  int traCountryCode = 1;
  QString traCurrency;
  bool traDirty = false;

  // ---- record life cycle
  void Clear() override;
  void LoadFromDataSet(TVantoDataSet& pDataSet) override;
  void GetFieldAssignments(QStringList& pList) override;
  QString GetDebugData() override;
  void NewFrom(int pId, bool pWeNeedName) override;
  // Open again, without a processing date.
  void ResetProcessed();

  // ---- a row changed meanwhile
  // Save and Delete change the order's row only while it is still open and
  // holds what this record read or wrote last; otherwise they raise
  // EStaleRecord and write nothing (see TBaseData). A window that kept an
  // order open while a payment file took it never opens it again.
  enum class TSaveOutcome { Saved, Discarded, Cancelled };
  // Saves the order. When its row changed meanwhile, the user is told why
  // and chooses: the changes saved as a new open order (Saved), or dropped
  // and the stored row read again (Discarded; a row that is gone leaves a
  // new empty order of the same account and kind); Escape changes nothing
  // (Cancelled).
  TSaveOutcome SaveOrAsk();
  // As the base, with a changed row handled as SaveOrAsk does; false only on Cancel.
  bool PromptForSave() override;
  // Why the stored row is no longer what this record read: deleted, written
  // to a payment file, or changed.
  QString ChangedMeanwhileText();

  // Every order of the ID list, read with one query in the order of their
  // IDs; `visit` gets the same record, loaded with one row after the other.
  // The sender account stays cached while the rows share it. A list holding
  // anything but whole numbers raises EDatabaseError before any reading.
  // Only what a payment file needs is read: traTemplate, traDirty,
  // traCreationDate and traOpenProcessDate keep the values of a new record.
  static void ForEachTransaction(const QStringList& pIdList, const std::function<void(TTransactionData&)>& visit);
  // The same for a payment file: `visit` also gets what the export works out
  // of each order before writing it (its check, its purpose lines...),
  // worked out beside the reading for long lists. There `prepare` (if any)
  // also runs, on the reading thread, for each open order that passed its
  // check: it may format the order's payment ahead into the facts. It must
  // be safe to run on several threads at once; what it raises only means
  // that the payment is not prepared. An order with a prepared payment comes
  // without the texts only its writer needs (purpose, second name, address,
  // IBAN, BIC, and the facts' purpose lines, SEPA texts and DTAUS numbers).
  // `visit` may move the prepared payment out of the facts.
  using TPrepareExportPayment = std::function<void(const TTransactionData& order, TExportOrderFacts& facts)>;
  static void ForEachTransactionToExport(
      const QList<qint64>& pIds, TTransactionType pFileKind,
      const std::function<void(TTransactionData&, TExportOrderFacts&)>& visit,
      const TPrepareExportPayment& prepare = {});
  // What the export to a file of the kind works out of this order before
  // writing it.
  TExportOrderFacts ExportFacts(TTransactionType pFileKind);

  // ---- accessors
  // True when GetBIC may look the BIC up in the bank directory (a foreign
  // order's domestic BIC, or none) rather than give the stored one.
  bool BICIsLookedUp() const;
  TAccountData& GetAccount();
  void SetAccountID(int pId);
  TCountryData& GetCountry();
  void SetCountryCode(int pId);
  THBCIBlzBankInfo& GetBankInfo();
  QString GetBankName();
  void SetIBAN(const QString& pIBAN);
  void SetRecipientName1(const QString& pName);
  // The account number inside a German IBAN; "" when there is none.
  QString GetAccountNo() const;
  // Always a German IBAN: the bank code of a stored German IBAN, else 00000000.
  void SetAccountNo(const QString& pAccountNo);
  QString GetBankNo();
  void SetBankNo(const QString& pBankNo);
  // The BIC to write: a "///code" of a non-domestic order is looked up in
  // the bank directory (kept as entered when unknown there); an empty one is
  // taken from the IBAN.
  QString GetBIC();
  // "12,50 €", "100,00 CHF".
  QString GetFormatedAmount() const;
  TExtendedTransactionType GetExtendedType() const;
  void SetExtendedType(TExtendedTransactionType pType);
  static TExtendedTransactionType GetExtendendTransactionType(const QString& pKey);
  static int GetTransactionImageId(TTransactionType pKind, const QString& pKey);

  // ---- purposes, as lines of 27 characters (domestic) or 35
  int PurposeWidth() const;
  void SetPurposes(const QString& pText);
  void SetFormatedPurposes(const QString& pPurposeString, const QString& pSeperatedBy);
  QString GetFormatedPurposes(const QString& pSeperateBy, bool pFillMissingWithSpace) const;
  QString GetPurposesFixed() const;
  // The lines GetFormatedPurposes separates, without padding.
  QStringList GetPurposeLines() const;
  QString GetPurposeLine(int n) const;
  void SetPurposeLine(int n, const QString& pText);
  bool HasPurposes() const;
  // The purpose a SEPA file carries: the lines in the SEPA character set,
  // joined as typed (SepaPurpose); never cut (ValidateData refuses one that
  // is too long).
  QString GetSepaPurpose() const;
  // Why purpose lines of pLineWidth cannot be a SEPA payment's purpose; ""
  // when they fit. Says so when only the letters written out made it too long.
  static QString SepaPurposeProblem(const QStringList& pLines, int pLineWidth);

  // ---- validation and cleaning
  // The problems of the order, one per line; "" when it may be exported.
  QString ValidateData();
  // Validates and stores the outcome in traDirty.
  QString UpdateDirty();
  // What ValidateData says of a SEPA or EU standard order's BIC; "" when it is fine.
  static QString BicProblem(const QString& pBIC);
  bool IsDirty(int pId);
  // The text as an order of this kind keeps it (an EU standard or SEPA order
  // with "&" as "+", as its file writes it); no double blank is left where a
  // character was dropped.
  QString RemoveInvalidChars(const QString& pString) const;

  // ---- the orders of the sender account traAccountID (none changes this record)
  // "recipient (amount currency)=ID" of every open order, sorted without case.
  QStringList GetNameList() override;
  // The same lines, each with the order's traDirty mark, from one query.
  struct TNameListEntry {
    QString nameValue;
    bool dirty = false;
  };
  QList<TNameListEntry> GetNameListWithDirtyMarks();
  // Comma texts of IDs in ID order; kind traUnknown means every kind.
  QString GetOpenTransactions(TTransactionType pTransactionKind);
  // The same IDs one by one, for a caller that takes them as a list.
  QStringList GetOpenTransactionList(TTransactionType pTransactionKind);
  QString GetProcessedTransactions(TTransactionType pTransactionKind);
  // Only orders stored with exactly this kind, traUnknown included.
  int GetOpenTransactionCount(TTransactionType pTransactionKind);
  // The processing dates, newest first, as the locale's short date with a
  // four-digit year, comma text.
  QString GetProcessedTransactionDates(TTransactionType pTransactionKind);
  // Account and order columns of the orders processed on that day; an
  // invalid date gives the open orders. Open, owned by the caller.
  std::unique_ptr<TVantoDataSet> GetProcessedTransactionsByDate(const QDate& pDate);
  int GetTemplateCount();
  // "recipient - BIC - IBAN - amount currency - purpose 1=ID", sorted without case.
  QStringList GetTemplatesList();
  void DeleteTemplate(int pId);
  void DeleteAllTransactions(TTransactionType pTransactionKind, bool pOpenTransactions);
  // Marks those of the orders processed on that day (invalid: today) that are
  // still open; an order already processed keeps its date. Returns how many
  // it changed: 0 when the list is empty, holds anything but whole numbers,
  // or the update failed (the orders are then still open).
  int SetProcessed(const QStringList& pTransactionList, const QDateTime& pProcessDate = QDateTime());
  // The first order of any account with exactly this IBAN, 0 when none.
  int GetIDforIBAN(const QString& pIBAN);

  // ---- import
  // Imports orders of one kind (EU standard, SEPA, domestic) for this order's
  // sender account: the import wizard, or with pAutoClose the stored choices
  // without it, gives the rows; each becomes a stored order. The orders of
  // one import are stored together: a source or an order that fails stores
  // none of them, a cancel keeps the rows completed before it. traUnknown
  // does nothing. Exceptions of storing an order reach the caller.
  // A row whose amount is not an amount is refused; the line the column
  // captions came from is taken as data only when its amount is one.
  TImportResult ImportDialog(TTransactionType pImportedTransactionType, const QString& pDefaultPath,
                             bool pAutoClose);
  // What the last ImportDialog stored and refused.
  const TImportSummary& LastImportSummary() const { return importSummary_; }
  // The import's row handler: one new order from one row of texts.
  void ImportRow(QVariantList& pDataSet);
  // The column values that Save writes, in its order, as bound values; an
  // unset date is written as pNow (invalid: the clock's now), as Save does.
  QList<std::pair<QString, QVariant>> GetFieldValues(const QDateTime& pNow = QDateTime());

  // ---- payment files of listed orders; this order's account is the sender.
  // pTransactionList holds the order IDs, one per entry; on return exactly
  // those that went into the file (empty after a refusal or a failure), which
  // the caller marks processed when the result is True. The orders are read
  // again: one that is processed by now, or fails ValidateData, is left out
  // and named with its reasons in pResultMessage after the file's report;
  // when none is left, nothing is written and the message names them all.
  // Nothing is written unless every check passed; the target file must not
  // exist yet, unless SetReplaceExistingFile allowed replacing it.
  // pNumberReports: cover sheets per DTAUS or DTAZV part. Callers that mark
  // the orders afterwards hold a TOrderClaim from before writing until then.
  // With True the exports replace an existing target file: the new file is
  // written beside it and takes its place in one rename.
  void SetReplaceExistingFile(bool pReplace) { replaceExistingFile_ = pReplace; }
  // Called with the complete file and the IDs it holds just before the file
  // takes its name (TOrderClaim::Recorder); its error stops the export.
  void SetPaymentFileRecorder(TPaymentFileRecorder pRecorder) { paymentFileRecorder_ = std::move(pRecorder); }
  bool WriteDTAFile(const QString& pFileName, QStringList& pTransactionList, QString& pResultMessage,
                    int pNumberReports);
  bool WriteDTAZVFile(const QString& pFileName, QStringList& pTransactionList, QString& pResultMessage,
                      int pNumberReports);
  // Invalid orders are left out; no valid one fails the verification.
  bool WriteSepaFile(const QString& pFileName, QStringList& pTransactionList, QString& pResultMessage,
                     int pNumberReports);
  // Writes the file, then hands it (zipped when the settings ask for it) to
  // the mail program. A file that was written keeps the result True even when
  // it could not be packed or mailed; the message then says why.
  bool SendDTAFileByMail(const QString& pFileName, QStringList& pTransactionList, QString& pResultMessage,
                         int pNumberReports);
  bool SendDTAZVFileByMail(const QString& pFileName, QStringList& pTransactionList, QString& pResultMessage,
                           int pNumberReports);

  // ---- pasted text
  // Fills the order from pasted bank details; False (nothing changed) when
  // the text names no BIC and IBAN or is longer than 64 KiB.
  bool ParseDataString(const QString& pDataString);

 private:
  // The question after a save found the row changed meanwhile, and what the answer does.
  TSaveOutcome askAboutChangedRow();
  void saveAsNewOrder();
  void discardChanges();

  struct Columns;
  // Clear with `now` as the moment of creation.
  void clearAt(const QDateTime& now);
  void loadRow(const TVantoDataSet& pDataSet, const Columns& columns);
  // Takes the values of an export row; with `move` they are swapped, and
  // the row holds the values they replace.
  void takeExportRow(TExportRow& row, bool move);
  // Once its payment is prepared, a row keeps only what the export loop
  // itself looks at; the rest goes on the reading thread, which made it.
  static void dropWhatOnlyTheWriterNeeded(TExportRow& row);
  // True when the export facts need the bank directory or the sender
  // account: then they are worked out on the user-interface thread only.
  bool exportFactsNeedSharedState() const;
  // Without `factsForFile` no facts are worked out ahead.
  static void forEachExportRow(const QList<qint64>& pIds, std::optional<TTransactionType> factsForFile,
                               const std::function<void(TTransactionData&, TExportOrderFacts&)>& visit,
                               const TPrepareExportPayment& prepare = {});
  QString accountCondition() const;
  QString idListOf(const QString& condition);
  // Hands each ID the condition selects to `visit`, in ID order.
  void forEachIdOf(const QString& condition, const std::function<void(QLatin1String)>& visit);
  QString openCondition(TTransactionType pTransactionKind) const;

  // What GetAccountNo and GetBankNo give.
  struct DomesticNumbers {
    QString accountNo, bankNo;
  };
  // The checks of ValidateData in its order, with what they look up outside
  // the order asked of `bic` (empty: the BIC is not checked) and of
  // `allowsCurrencyChange` (asked only for an EU standard amount above 50,000).
  // The numbers of a domestic order, which they check, go to `numbers` if given.
  QStringList problemsWith(const std::function<QString()>& bic, const std::function<bool()>& allowsCurrencyChange,
                           std::optional<DomesticNumbers>* numbers = nullptr);
  // The checks of ValidateData.
  QStringList orderProblems(std::optional<DomesticNumbers>* numbers = nullptr);
  // GetFieldValues with the BIC and the dirty flag given.
  QList<std::pair<QString, QVariant>> fieldValuesWith(const QString& bic, bool dirty, const QDateTime& pNow) const;

  struct ImportState;
  struct ImportSettings;
  struct ImportedOrder;
  // An import's row made into an order's values on any thread (this record
  // is the thread's own), and stored on the import's thread in order.
  std::unique_ptr<ImportedOrder> prepareImportedOrder(const QVariantList& pDataSet, int pSourceRow, bool pCaptionLine,
                                                      const ImportSettings& settings);
  void storeImportedOrder(ImportedOrder& pOrder);
  void insertImportedOrders();
  std::shared_ptr<ImportState> import_;  // shared: freed where the type is known
  TImportSummary importSummary_;
  std::unique_ptr<TAccountData> account_;
  std::unique_ptr<TCountryData> country_;
  std::unique_ptr<THBCIBlzBankInfo> bankInfo_;
  QString bankInfoCode_;
  bool replaceExistingFile_ = false;
  TPaymentFileRecorder paymentFileRecorder_;
};

// The notation of the dates GetProcessedTransactionDates lists: the
// locale's short date with the year in full, so a text reads back as its day.
QString ProcessedDateFormat(const QLocale& pLocale);

// The IDs of the list when each is a whole number (blanks around allowed).
std::optional<QList<qint64>> TransactionIds(const QStringList& pIdList);
// An ID as the lists of IDs write it: its decimal digits.
QString TransactionIdText(qint64 pId);
// The IDs as a JSON array ("[1,2,3]"), a value for json_each.
QString TransactionIdsJson(const QList<qint64>& pIds);
// The same array as UTF-8 bytes, for binding on the SQLite handle.
QByteArray TransactionIdsJsonUtf8(const QList<qint64>& pIds);
// The same as an SQL text literal.
QString TransactionIdsLiteral(const QList<qint64>& pIds);
