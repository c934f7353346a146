#pragma once
// The workspace's eight export and send actions: from the open orders of one
// kind of the current account to a payment file, the user's mail program or
// the bank. The workspace owns the actions and their enabling; this class
// runs one action's steps.

#include "core/data/TransactionType.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;
class TOrderClaim;
class TTransactionData;

// Said when orders written to a file or sent to the bank could not be marked
// as processed afterwards: they are still open and must not be paid twice.
inline const QString kTextFileNotMarked = QStringLiteral(
    "The transactions were saved to \"%1\", but they could not be marked as processed.\r\n"
    "They are still listed as open transactions: make sure they are not paid twice.");
inline const QString kTextSentNotMarked = QStringLiteral(
    "The transactions were sent to the bank, but they could not be marked as processed.\r\n"
    "They are still listed as open transactions: make sure they are not sent again.");

enum class TExportActionKind {
  SaveDtaZvFile,   // "Save to DTAZV file"
  SaveSepaFile,    // "Save to Sepa file"
  SaveDtaFile,     // "Save to DTA file"
  MailDtaZvFile,   // "Save as DTAZV file and send per mail"
  MailDtaFile,     // "Save as DTA file and send per mail"
  SendDtaZvHbci,   // "Send DTAZV per HBCI"
  SendSepaHbci,    // "Send SEPA per HBCI"
  SendDtaHbci,     // "Send DTA per HBCI"
};

struct TExportActionInfo {
  TExportActionKind kind;
  QString objectName;  // the action's object name
  QString caption;
  QString hint;
  TTransactionType transactionType;
  bool sendsByHbci;
};

// The eight actions in the order the menus list them.
const TExportActionInfo* ExportActionInfos(int& count);
const TExportActionInfo& ExportActionInfo(TExportActionKind kind);

// What the flow needs of the workspace.
class ITransactionExportHost {
 public:
  virtual ~ITransactionExportHost() = default;
  // Controls into the edited order, then its save question; false on Cancel.
  virtual bool StoreEditedOrder() = 0;
  // The sidebar refilled and the first open order (or a new one) shown.
  virtual void RefreshAfterExport() = 0;
  // Parent of the dialogs and message boxes.
  virtual QWidget* DialogParent() = 0;
};

class TTransactionExportFlow {
 public:
  explicit TTransactionExportFlow(ITransactionExportHost& host) : host_(host) {}

  // Runs the action for the current account; exceptions reach the caller
  // after the action's clean-up.
  void Run(TExportActionKind kind);

 private:
  void RunFileAction(const TExportActionInfo& info);
  void RunHbciAction(const TExportActionInfo& info);
  // The open orders of the kind the user confirmed in the open-orders
  // dialog; nullopt on Cancel.
  std::optional<QStringList> ConfirmedOrders(TTransactionData& orders, TTransactionType kind);
  // An export folder on a removable drive that holds anything: asks whether
  // to delete its content, and on Yes deletes the folder with it (the
  // writers make it again).
  void ConfirmClearRemovableTarget(const QString& folder);
  // The success box after the orders were marked processed and the claim
  // let go; a failed mark is told, since the orders would otherwise be paid twice.
  void ReportDone(TOrderClaim& claim, TTransactionData& orders, const QStringList& ids, const QString& message,
                  const QString& notMarkedText);

  ITransactionExportHost& host_;
};
