/*
 * Turns the confirmed open orders of one kind into a payment file, a mail or a bank submission,
 * and marks them processed once that succeeded. Run picks one of two paths by the table's HBCI
 * flag; both store the edited order, let the user confirm the orders, take the claim, write
 * through a member function chosen by kind, and end in ReportDone or a warning. The claim spans
 * writing and marking, and is let go before the box that tells how the writing or sending went, so
 * that an open box does not block another export.
 */
#include "app/workspace/TransactionExportFlow.h"

#include "app/dialogs/OpenTransactionsDlg.h"
#include "common/controls/ModalRunner.h"
#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/shell/Nuvex.h"
#include "common/support/VantoUtils.h"
#include "core/banking/HBCIBanking.h"
#include "core/banking/TemporaryPaymentFile.h"
#include "core/data/AccountInfo.h"
#include "core/data/OrderClaim.h"
#include "core/data/PaymentFileLeftovers.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbConnection.h"
#include "core/options/GOptions.h"
#include "platform/DriveType.h"
#include "platform/Prompter.h"
#include "platform/WinError.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>

#include <iterator>

namespace {

const QString kTextClearTarget =
    QStringLiteral("The target directoy is not empty.\r\nDo you wish to delete all files and folders?");
const QString kTextOverwrite = QStringLiteral("The file %1 already exists.\r\nDo you wish to overwrite this file?");
const QString kTextCouldNotSave =
    QStringLiteral("Could not save transactions to \"%1\".\r\nThe system returned with the error: %2");
const QString kTextNoPrivateFolder =
    QStringLiteral("No private folder could be created in the temporary folder \"%1\".");
// One row for each action: the kind is the key, the transaction type selects the orders and the
// file options, and the last field selects the path in Run. The row order is the order
// ExportActionInfos hands out.
const TExportActionInfo kInfos[] = {
    {TExportActionKind::SaveDtaZvFile, QStringLiteral("SaveAsDtaZvFileAction"), QStringLiteral("Save to DTAZV file"),
     QStringLiteral("Save all EU-Standard-Transactions to file"), traEuStd, false},
    {TExportActionKind::SaveSepaFile, QStringLiteral("SaveSepaFileAction"), QStringLiteral("Save to Sepa file"),
     QStringLiteral("Save all SEPA transactions to a file"), traSepa, false},
    {TExportActionKind::SaveDtaFile, QStringLiteral("SaveAsDTAFileAction"), QStringLiteral("Save to DTA file"),
     QStringLiteral("Save all German Transactions to file"), traDTA, false},
    {TExportActionKind::MailDtaZvFile, QStringLiteral("SendDtaZVasEmailAction"),
     QStringLiteral("Save as DTAZV file and send per mail"),
     QStringLiteral("Send all EU-Standard-Transactions in a (zip)file via e-mail"), traEuStd, false},
    {TExportActionKind::MailDtaFile, QStringLiteral("SendDTAasEmailAction"),
     QStringLiteral("Save as DTA file and send per mail"),
     QStringLiteral("Send all German national Transactions in a (zip)file via e-mail"), traDTA, false},
    {TExportActionKind::SendDtaZvHbci, QStringLiteral("SendDtaZvPerHBCIAction"), QStringLiteral("Send DTAZV per HBCI"),
     QStringLiteral("Send all EU-Standard-Transactions to the bank via HBCI"), traEuStd, true},
    {TExportActionKind::SendSepaHbci, QStringLiteral("SendSepaTranasactionPerHBCIAction"),
     QStringLiteral("Send SEPA per HBCI"), QStringLiteral("Send all SEPA transactions to the bank via HBCI"), traSepa,
     true},
    {TExportActionKind::SendDtaHbci, QStringLiteral("SendDTAPerHBCIAction"), QStringLiteral("Send DTA per HBCI"),
     QStringLiteral("Send all German national Transactions to the bank via HBCI"), traDTA, true},
};

}  // namespace

const TExportActionInfo* ExportActionInfos(int& count) {
  count = static_cast<int>(std::size(kInfos));
  return kInfos;
}

// Searches the table by kind. The first row is the answer for a value that has no row, so the
// returned reference is valid in either case; it points into the static table and can be kept.
const TExportActionInfo& ExportActionInfo(TExportActionKind kind) {
  for (const TExportActionInfo& info : kInfos)
    if (info.kind == kind) return info;
  return kInfos[0];
}

namespace {

// Returns the live settings object and not a copy. The SEPA options also serve a kind that is
// neither of the two named ones, traUnknown included.
TExportFileOptions& optionsOf(TTransactionType kind) {
  TGlobalOptions& settings = GetGlobalOptions();
  switch (kind) {
    case traEuStd: return *settings.DtaZVOptions();
    case traDTA: return *settings.DtaOptions();
    default: return *settings.SepaOptions();
  }
}

bool askYesNo(QWidget* owner, const QString& question, std::optional<platform::PromptButton> defaultButton = {}) {
  platform::Prompt prompt;
  prompt.content = question;
  prompt.icon = platform::PromptIcon::Question;
  prompt.buttons = {platform::PromptButton::Yes, platform::PromptButton::No};
  prompt.defaultButton = defaultButton;
  prompt.owner = owner;
  // An answer other than Yes counts as No, so a question that was merely dismissed starts nothing.
  return platform::Prompter::current().ask(prompt).button == platform::PromptButton::Yes;
}

void tell(QWidget* owner, const QString& text, platform::PromptIcon icon) {
  platform::Prompt prompt;
  prompt.content = text;
  prompt.icon = icon;
  prompt.buttons = {platform::PromptButton::Ok};
  prompt.owner = owner;
  platform::Prompter::current().ask(prompt);
}

void warn(QWidget* owner, const QString& text) { tell(owner, text, platform::PromptIcon::Warning); }

using Writer = bool (TTransactionData::*)(const QString&, QStringList&, QString&, int);

// Saving and sending by HBCI share a writer, since sending starts from a file as well; the two
// mail kinds have operations of their own. The common signature lets both paths call whichever is
// chosen through one pointer. The return after the switch is reached only by a value outside the
// enumeration.
Writer fileOperationOf(TExportActionKind kind) {
  switch (kind) {
    case TExportActionKind::SaveDtaZvFile:
    case TExportActionKind::SendDtaZvHbci: return &TTransactionData::WriteDTAZVFile;
    case TExportActionKind::SaveSepaFile:
    case TExportActionKind::SendSepaHbci: return &TTransactionData::WriteSepaFile;
    case TExportActionKind::SaveDtaFile:
    case TExportActionKind::SendDtaHbci: return &TTransactionData::WriteDTAFile;
    case TExportActionKind::MailDtaZvFile: return &TTransactionData::SendDTAZVFileByMail;
    case TExportActionKind::MailDtaFile: return &TTransactionData::SendDTAFileByMail;
  }
  return &TTransactionData::WriteSepaFile;
}

}  // namespace

void TTransactionExportFlow::Run(TExportActionKind kind) {
  const TExportActionInfo& info = ExportActionInfo(kind);
  if (info.sendsByHbci)
    RunHbciAction(info);
  else
    RunFileAction(info);
}

std::optional<QStringList> TTransactionExportFlow::ConfirmedOrders(TTransactionData& orders, TTransactionType kind) {
  const QString open = orders.GetOpenTransactions(kind);
  TOpenTransactionsDlg dialog(host_.DialogParent());
  dialog.SetConnection(GetPrimaryDatabase().GetConnection());
  dialog.LoadTransactions(open);
  if (controls::RunModal(dialog) != QDialog::Accepted) return std::nullopt;
  // The dialog answers with IDs joined by commas: "12,15" becomes two entries, and an empty answer
  // an empty list instead of a list with one empty ID. An empty list is not the same as nullopt,
  // which stands for Cancel.
  return dialog.GetSelectedIDs().split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void TTransactionExportFlow::ConfirmClearRemovableTarget(const QString& folder) {
  const QFileInfo info(folder);
  if (!info.isDir() || TPath::IsDirectoryEmpty(folder)) return;
  if (platform::GetDriveType(folder) != platform::DRIVE_REMOVABLE) return;
  // No is preselected, so that pressing Enter without reading deletes nothing.
  if (!askYesNo(host_.DialogParent(), kTextClearTarget, platform::PromptButton::No)) return;
  // A code other than 0 is a system error. It goes to the debug log and does not stop the export,
  // as the target may still be writable.
  if (const int code = TDirectory::Delete(folder, false); code != 0) {
    DebugLog(QStringLiteral("Emptying the export folder %1: %2").arg(folder, platform::GetSystemErrorText(code)));
  }
}

// The shared end of both paths. A failed mark does not turn success into failure, since the file
// or the submission stands: the user reads the success message first and the warning after it.
void TTransactionExportFlow::ReportDone(TOrderClaim& claim, TTransactionData& orders, const QStringList& ids,
                                        const QString& message, const QString& notMarkedText) {
  // Marked before the box: a program that ends while it is open must not
  // leave orders open that are already in a file or at the bank. The claim
  // goes before the box, so another export does not wait for the user.
  const bool marked = claim.MarkProcessed(orders, ids);
  claim.Release();
  tell(host_.DialogParent(), message, platform::PromptIcon::Information);
  if (!marked) warn(host_.DialogParent(), notMarkedText);
}

void TTransactionExportFlow::RunFileAction(const TExportActionInfo& info) {
  if (!host_.StoreEditedOrder()) return;
  // A fresh order object: the edited order keeps its own values whatever
  // the writers set on the object they run on.
  TTransactionData orders;
  // The new object has to know its account before ConfirmedOrders asks it for the open orders.
  orders.SetAccountID(CurrentAccount().ID());
  std::optional<QStringList> ids = ConfirmedOrders(orders, info.transactionType);
  if (!ids) return;

  TExportFileOptions& options = optionsOf(info.transactionType);
  const QString folder = options.GetExpandedPath();
  const QString target = QDir(folder).filePath(options.FileName());
  // Comes before the overwrite check, since a folder emptied here has no old file left to ask
  // about, and before the claim, so that this question keeps no other export waiting.
  ConfirmClearRemovableTarget(folder);

  // From here to the marking no other export takes these orders.
  TOrderClaim claim;
  if (!claim.Held()) {
    warn(host_.DialogParent(), claim.Refusal());
    // The sidebar is refilled although nothing was exported: whoever holds the claim may have
    // changed which orders are open.
    host_.RefreshAfterExport();
    return;
  }
  if (!claim.Settled().isEmpty()) tell(host_.DialogParent(), claim.Settled(), platform::PromptIcon::Information);
  // Runs under the claim and before the target is looked at, so that the check below sees the
  // folder as the writer will find it.
  RemovePaymentFileLeftovers(target);
  // exists() follows a link, so a link to a missing file counts as absent; isSymLink() catches
  // that case and the user is asked about such a name too.
  const QFileInfo existing(target);
  // A folder under the target's name is no file to overwrite; the writer refuses it.
  if ((existing.exists() || existing.isSymLink()) && !existing.isDir()) {
    if (!askYesNo(host_.DialogParent(), kTextOverwrite.arg(target))) return;
    // The new file takes the old one's place in one rename: the name holds
    // the complete old file until the new one is complete.
    orders.SetReplaceExistingFile(true);
  }
  // Mail and cover sheets run between the file taking its name and the
  // marking: the journal settles the orders should the program end there.
  orders.SetPaymentFileRecorder(claim.Recorder());

  QString message;
  // The writer fills message on success and on failure alike, so one variable serves both boxes.
  if ((orders.*fileOperationOf(info.kind))(target, *ids, message, options.NumberReports())) {
    ReportDone(claim, orders, *ids, message, kTextFileNotMarked.arg(target));
  } else {
    // Let go before the warning, so that another export need not wait until the box is closed.
    claim.Release();
    warn(host_.DialogParent(), message);
  }
  host_.RefreshAfterExport();
}

void TTransactionExportFlow::RunHbciAction(const TExportActionInfo& info) {
  // Checked first, so that the user is not led through saving and confirming orders for a
  // submission that cannot start.
  if (const QString reason = GetHBCIBanking().OnlineBankingUnavailableReason(); !reason.isEmpty()) {
    warn(host_.DialogParent(), reason);
    return;
  }
  if (!host_.StoreEditedOrder()) return;
  TTransactionData orders;
  orders.SetAccountID(CurrentAccount().ID());
  std::optional<QStringList> ids = ConfirmedOrders(orders, info.transactionType);
  if (!ids) return;

  // Held from writing the file until the sent orders are marked.
  TOrderClaim claim;
  if (!claim.Held()) {
    warn(host_.DialogParent(), claim.Refusal());
    host_.RefreshAfterExport();
    return;
  }
  if (!claim.Settled().isEmpty()) tell(host_.DialogParent(), claim.Settled(), platform::PromptIcon::Information);
  {
    // A fresh private folder: no file of an earlier run is in the way, no
    // other user can read or replace the payment file, and the folder goes
    // on every path.
    const TTemporaryPaymentFile file(optionsOf(info.transactionType).FileName());
    if (!file.IsValid()) {
      warn(host_.DialogParent(), kTextCouldNotSave.arg(optionsOf(info.transactionType).FileName(),
                                                       kTextNoPrivateFolder.arg(GetTempFolder())));
    } else {
      QString message;
      // Unlike RunFileAction this needs no overwrite question, as the folder is new, and it passes
      // 0 where a saved file gets the number of reports from the options.
      if (!(orders.*fileOperationOf(info.kind))(file.FilePath(), *ids, message, 0)) {
        claim.Release();
        warn(host_.DialogParent(), message);
      } else {
        // Contact and bank account come from the account set on the fresh order object above, not
        // from the order being edited.
        TAccountData& account = orders.GetAccount();
        const THBCIBanking::ContactPtr contact = account.GetHBCIContact().Contact();
        const THBCIBanking::AccountPtr bankAccount = account.GetHBCIAccount();
        THBCIBanking& banking = GetHBCIBanking();
        bool sent = false;
        switch (info.transactionType) {
          case traEuStd: sent = banking.SendDTAZV(contact, bankAccount, file.FilePath(), message, QString()); break;
          case traDTA: sent = banking.SendDTA(contact, bankAccount, file.FilePath(), message, QString()); break;
          default: sent = banking.SendSepaFile(contact, bankAccount, file.FilePath(), message, QString()); break;
        }
        if (sent) {
          ReportDone(claim, orders, *ids, message, kTextSentNotMarked);
        } else {
          claim.Release();
          warn(host_.DialogParent(), message);
        }
      }
    }
  }
  // Stands after the block, so the private folder is already gone; it is reached after a failure
  // as well as after success.
  host_.RefreshAfterExport();
}
