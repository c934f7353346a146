// An order whose row another window or program changed after this record
// read it: saving asks the user what becomes of the changes.

#include "common/support/VantoUtils.h"
#include "core/data/TransactionInfo.h"
#include "platform/Clock.h"
#include "platform/EventLog.h"

#include <QLocale>

TTransactionData::TSaveOutcome TTransactionData::SaveOrAsk() {
  try {
    Save();
    return TSaveOutcome::Saved;
  } catch (const EStaleRecord&) {
    return askAboutChangedRow();
  }
}

bool TTransactionData::PromptForSave() {
  try {
    return TBaseData::PromptForSave();
  } catch (const EStaleRecord&) {
    return askAboutChangedRow() != TSaveOutcome::Cancelled;
  }
}

QString TTransactionData::ChangedMeanwhileText() {
  TTransactionData stored;
  stored.Load(ID());
  if (!stored.HasID()) return kTextOrderDeletedMeanwhile;
  if (stored.traOpenProcess) return kTextOrderChangedMeanwhile;
  if (!stored.traOpenProcessDate.isValid()) return kTextOrderProcessedMeanwhileUndated;
  const QLocale locale;
  const QDate processed = stored.traOpenProcessDate.date();
  return kTextOrderProcessedMeanwhile.arg(locale.toString(processed, ProcessedDateFormat(locale)));
}

TTransactionData::TSaveOutcome TTransactionData::askAboutChangedRow() {
  const QString text = ChangedMeanwhileText() + QStringLiteral("\r\n\r\n") + kTextChangesNotSaved;
  int answer = mbrCancel;
  if (MayShowDialogs()) {
    bool noVerification = false;
    // Enter keeps the changes as they are: no payment is made by a stray key.
    answer = ShowTaskDialog(text, tdiWarning, cbCancel, mbrCancel, QString(), noVerification,
                            {kTextSaveAsNewTransaction, kTextDiscardChanges});
  } else {
    WriteEventLog(text, platform::EVENTLOG_WARNING_TYPE, 0);
  }
  switch (answer - kTaskDialogFirstCustomButton) {
    case 0:
      saveAsNewOrder();
      return TSaveOutcome::Saved;
    case 1:
      discardChanges();
      return TSaveOutcome::Discarded;
    default:
      // The changes are kept, and still to be saved.
      SetModified(true);
      return TSaveOutcome::Cancelled;
  }
}

void TTransactionData::saveAsNewOrder() {
  SetID(-1);
  ResetProcessed();
  traCreationDate = platform::Clock::current().now();
  Save();
}

void TTransactionData::discardChanges() {
  const int account = traAccountID;
  const TTransactionType kind = traKind;
  Reload();
  if (HasID()) return;
  SetAccountID(account);
  traKind = kind;
}
