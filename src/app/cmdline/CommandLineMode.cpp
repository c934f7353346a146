/*
 * Parses the program's arguments into a plan and carries it out: either the settings dialog, or an
 * account choice, a balance query and one import, export or sending, in that order. The chosen
 * account becomes CurrentAccount, which the later steps read. Results pass through put, which
 * marks the run as done and so keeps the window hidden, or through report, which leaves that mark
 * alone. A step that cannot start throws NotCarriedOut, and Run then decides between opening the
 * window and ending the program.
 */
#include "app/cmdline/CommandLineMode.h"

#include "app/workspace/TransactionExportFlow.h"

#include "app/cmdline/CommandLineParser.h"
#include "common/controls/ProgressIndicator.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "core/banking/HBCIBanking.h"
#include "core/banking/TemporaryPaymentFile.h"
#include "core/data/AccountInfo.h"
#include "core/data/OrderClaim.h"
#include "core/data/PaymentFileLeftovers.h"
#include "core/data/TransactionInfo.h"
#include "core/import/VantoDataSetImport.h"
#include "core/options/GOptions.h"
#include "platform/Headless.h"
#include "platform/ProgramInfo.h"
#include "platform/ResultSink.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

// Also the mark by which report recognises a failure, so a text without it leaves the exit status
// at 0.
const QString kErr = QStringLiteral("-ERR ");

void toStandardError(const QString& line) {
  const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

QString failure(const QString& reason) { return kErr + reason; }

// Keeps the last prompt shown while it lives, passing every prompt on to
// the prompter that was in place: an import tells why it failed only there.
class PromptRecorder final : public platform::Prompter {
 public:
  // Recorders must end in the reverse order of their creation, because the destructor puts
  // previous_ back whatever is installed by then.
  PromptRecorder() : previous_(platform::Prompter::install(this)) {}
  ~PromptRecorder() override { platform::Prompter::install(previous_); }
  PromptRecorder(const PromptRecorder&) = delete;
  PromptRecorder& operator=(const PromptRecorder&) = delete;

  platform::PromptReply ask(const platform::Prompt& prompt) override {
    QStringList texts;
    for (const QString& text : {prompt.instruction, prompt.content})
      if (!text.isEmpty()) texts << text;
    // Each prompt overwrites the one before; instruction "A" and content "B" are kept as "A B".
    last_ = texts.join(QLatin1Char(' '));
    static platform::MessageBoxPrompter messageBoxes;
    // previous_ is null when no prompter was installed, and message boxes then ask instead.
    return (previous_ ? *previous_ : messageBoxes).ask(prompt);
  }
  const QString& last() const { return last_; }

 private:
  platform::Prompter* previous_;
  QString last_;
};

// A requested switch that was not carried out: its failure is reported,
// and the window starts where it can and no earlier switch was carried out.
struct NotCarriedOut {
  // When empty, Run reports nothing for the skipped switch.
  QString reason;
  bool toClipboard = false;
};

// Serves a single run: done_ and failed_ go from false to true and are not reset. The host is held
// by reference and must outlive the object.
class CommandLineRun {
 public:
  CommandLineRun(const TCommandLineHost& host, bool windowless) : host_(host), windowless_(windowless) {}

  TCommandLineRun Run(const TCommandLinePlan& plan) {
    try {
      // A plan without work takes the same path as a skipped switch, so the choice between window
      // and end is made in one place.
      if (!plan.HasWork()) throw NotCarriedOut{plan.ignoredBecause};
      if (plan.settings) {
        settings();
      } else if (!account(plan)) {
        skippedAfterAccount(plan);
      } else if (balance(plan)) {
        operation(plan);
      }
    } catch (const NotCarriedOut& skipped) {
      if (!skipped.reason.isEmpty()) report(failure(skipped.reason), skipped.toClipboard);
      // With done_ already set by an earlier switch, the run still ends. An account that was found
      // followed by a missing import file gives {true, 1}, and the window stays hidden.
      if (!done_) {
        // Returns before the options below are touched, so the window starts with its usual page
        // and account.
        if (!windowless_) return {false, failed_ ? 1 : 0};
        const QString text =
            QStringLiteral("%1: no command-line switch was carried out, and there is no window to show.")
                .arg(platform::applicationTitle());
        toStandardError(text);
        if (IsNoGuiMode()) WriteEventLog(text, platform::EVENTLOG_WARNING_TYPE, 0);
        return {true, 1};
      }
    } catch (const std::exception& error) {
      ReportUnhandledException();
      // put rather than report: work may have been carried out before the exception, so the run
      // counts as done and no window follows.
      put(failure(QString::fromUtf8(error.what())), true);
    } catch (...) {
      ReportUnhandledException();
      put(failure(QStringLiteral("Unknown exception")), true);
    }
    if (done_) {
      // The next interactive start shows the accounts page.
      GetGlobalOptions().SetInitialFrame(0);
      // Empty unless the named account was found, so a mistyped name does not replace the stored
      // last account.
      if (selectedAccount_) GetGlobalOptions().SetLastAccount(*selectedAccount_);
    }
    return {done_, failed_ ? 1 : 0};
  }

 private:
  // A result of a switch that was carried out.
  void put(const QString& text, bool toClipboard) {
    // Set for failure texts too: a switch that was tried and failed still ends the program without
    // a window.
    done_ = true;
    report(text, toClipboard);
  }

  void report(const QString& text, bool toClipboard) {
    // Compares with "-ERR" without the trailing blank. A later success does not clear failed_, so
    // one failure is enough for exit status 1.
    if (text.startsWith(kErr.trimmed())) failed_ = true;
    platform::ResultSink::current().put(text, toClipboard);
  }

  // The account was not found: the balance and the operation asked for
  // after it are not carried out either.
  void skippedAfterAccount(const TCommandLinePlan& plan) {
    // After an unknown account, a plan with a balance and an import gives two more failure lines,
    // one for each switch.
    QStringList skipped;
    if (plan.balance) skipped << plan.balance->name;
    if (plan.operation != TCommandLineOperation::None) skipped << CommandLineOperationName(plan.operation);
    for (const QString& name : skipped)
      report(failure(QStringLiteral("The switch /%1 was not carried out.").arg(name)), false);
  }

  void settings() {
    if (windowless_ || !host_.showSettingsDialog) {
      put(failure(QStringLiteral("/SETTINGS needs a visible window.")), true);
      return;
    }
    // Set by hand, since the dialog yields no result text to hand to put.
    done_ = true;
    host_.showSettingsDialog();
  }

  // False when nothing more may run.
  bool account(const TCommandLinePlan& plan) {
    if (!plan.account) return true;
    done_ = true;
    // The switch without a value counts as carried out and keeps the current account.
    if (!plan.account->value) return true;
    // Looked up in a local object first, so that an unknown name leaves CurrentAccount as it was.
    TAccountData found;
    found.Load(*plan.account->value);
    if (!found.HasID()) {
      put(failure(QStringLiteral("Account \"%1\" was not found.").arg(*plan.account->value)), true);
      return false;
    }
    CurrentAccount().Load(found.ID());
    selectedAccount_ = found.ID();
    return true;
  }

  // The failure that keeps the account from online banking; "" when none.
  static QString onlineProblem(TAccountData& account) {
    // A reason that concerns online banking as a whole comes before those of the single account.
    if (const QString reason = GetHBCIBanking().OnlineBankingUnavailableReason(); !reason.isEmpty()) return reason;
    if (!account.HasID()) return QStringLiteral("No account is selected.");
    if (account.OnlineType() != 1 && account.OnlineType() != 2)
      return QStringLiteral("The account \"%1\" is not set up for online banking.").arg(account.Name());
    return QString();
  }

  // A failed query does not hold back the operation that follows: it is reported, and true is
  // returned all the same.
  bool balance(const TCommandLinePlan& plan) {
    if (!plan.balance) return true;
    done_ = true;
    TAccountData& account = CurrentAccount();
    if (const QString problem = onlineProblem(account); !problem.isEmpty()) {
      put(failure(problem), true);
      return true;
    }
    bool success = false;
    const QString text = GetHBCIBanking().GetAccountBalance(account.GetHBCIContact().Contact(),
                                                            account.GetHBCIAccount(),
                                                            plan.balance->value.value_or(QString()), success);
    if (success)
      put(text, true);
    else
      put(failure(text.isEmpty() ? QStringLiteral("The bank sent no balance.") : text), true);
    return true;
  }

  void operation(const TCommandLinePlan& plan) {
    // Without a default label the compiler can warn when a new operation is not handled here.
    switch (plan.operation) {
      case TCommandLineOperation::None: return;
      case TCommandLineOperation::ImportDtaZv: return import(traEuStd, plan.operationValue);
      case TCommandLineOperation::ImportSepa: return import(traSepa, plan.operationValue);
      case TCommandLineOperation::WriteDtaZv: return write(traEuStd, plan.operationValue);
      case TCommandLineOperation::WriteSepa: return write(traSepa, plan.operationValue);
      case TCommandLineOperation::WriteDtaZvHbci: return send(traEuStd, plan.operationValue.value_or(QString()));
      case TCommandLineOperation::WriteSepaHbci: return send(traSepa, plan.operationValue.value_or(QString()));
    }
  }

  void import(TTransactionType kind, const std::optional<QString>& file) {
    // Checked before anything calls put, so a missing file alone does not keep the window from
    // starting. A folder of that name fails as well. Without a file, ImportDialog receives an
    // empty name.
    if (file && !QFileInfo(*file).isFile())
      throw NotCarriedOut{QStringLiteral("The file %1 does not exist.").arg(*file), false};
    TTransactionData orders;
    orders.SetAccountID(CurrentAccount().ID());
    if (!CurrentAccount().HasID()) {
      put(failure(QStringLiteral("No account is selected.")), false);
      return;
    }
    PromptRecorder prompts;
    const TImportResult result = orders.ImportDialog(kind, file.value_or(QString()), true);
    if (result == TImportResult::Done) {
      put(orders.LastImportSummary().Text(), false);
    } else {
      // Any result but Done is a failure, explained by the last prompt shown during the import.
      QString reason = prompts.last();
      if (reason.isEmpty()) reason = QStringLiteral("The import was not carried out.");
      put(failure(reason), false);
    }
  }

  // traEuStd is the only kind told apart, here and in writeFile; any other is handled as SEPA.
  static TExportFileOptions& exportOptions(TTransactionType kind) {
    TGlobalOptions& options = GetGlobalOptions();
    if (kind == traEuStd) return *options.DtaZVOptions();
    return *options.SepaOptions();
  }

  static bool writeFile(TTransactionData& orders, TTransactionType kind, const QString& fileName, QStringList& ids,
                        QString& message) {
    return kind == traEuStd ? orders.WriteDTAZVFile(fileName, ids, message, 0)
                            : orders.WriteSepaFile(fileName, ids, message, 0);
  }

  static QStringList openOrders(TTransactionData& orders, TTransactionType kind) {
    orders.SetAccountID(CurrentAccount().ID());
    return orders.GetOpenTransactionList(kind);
  }

  // The written orders marked processed; the message says what happened.
  static QString markProcessed(TOrderClaim& claim, TTransactionData& orders, const QStringList& ids,
                               const QString& notMarkedText, const QString& message) {
    // When marking fails, the file or the sending already exists. The failure prefix then gives
    // exit status 1, and the original message follows on its own line.
    if (claim.MarkProcessed(orders, ids)) return message;
    return failure(notMarkedText + QStringLiteral("\r\n") + message);
  }

  void write(TTransactionType kind, const std::optional<QString>& folderValue) {
    TTransactionData orders;
    QStringList ids = openOrders(orders, kind);
    QString folder = exportOptions(kind).GetExpandedPath();
    if (folderValue) {
      // mkpath also succeeds for a folder that is already there. The throw comes before any put,
      // so the window can still start if no earlier switch was carried out.
      if (!QDir().mkpath(*folderValue))
        throw NotCarriedOut{QStringLiteral("The folder %1 could not be created.").arg(*folderValue), true};
      folder = *folderValue;
    }
    const QString fileName = QDir(folder).filePath(exportOptions(kind).FileName());
    // From the reading of the orders to their marking no other export takes them.
    TOrderClaim claim;
    if (!claim.Held()) {
      put(failure(claim.Refusal()), true);
      return;
    }
    if (!claim.Settled().isEmpty()) toStandardError(claim.Settled());
    // Done only once the claim is held, so a refused run leaves the files in the folder alone.
    RemovePaymentFileLeftovers(fileName);
    // Must be set before writeFile, which does the writing through this same object.
    orders.SetPaymentFileRecorder(claim.Recorder());
    QString message;
    if (writeFile(orders, kind, fileName, ids, message))
      put(markProcessed(claim, orders, ids, kTextFileNotMarked.arg(fileName), message), true);
    else
      put(failure(message), true);
  }

  // Each check ends the sending with its own failure, and the bank is not contacted until the
  // payment file has been written.
  void send(TTransactionType kind, const QString& pin) {
    TTransactionData orders;
    QStringList ids = openOrders(orders, kind);
    TAccountData& account = orders.GetAccount();
    if (const QString problem = onlineProblem(account); !problem.isEmpty()) {
      put(failure(problem), true);
      return;
    }
    // Held from writing the file until the sent orders are marked.
    TOrderClaim claim;
    if (!claim.Held()) {
      put(failure(claim.Refusal()), true);
      return;
    }
    if (!claim.Settled().isEmpty()) toStandardError(claim.Settled());
    // A fresh private folder, removed on every path.
    TTemporaryPaymentFile file(exportOptions(kind).FileName());
    if (!file.IsValid()) {
      put(failure(QStringLiteral("No temporary folder could be made for the payment file.")), true);
      return;
    }
    QString message;
    if (!writeFile(orders, kind, file.FilePath(), ids, message)) {
      put(failure(message), true);
      return;
    }
    THBCIBanking& banking = GetHBCIBanking();
    const THBCIBanking::ContactPtr contact = account.GetHBCIContact().Contact();
    const THBCIBanking::AccountPtr bankAccount = account.GetHBCIAccount();
    const bool sent = kind == traEuStd ? banking.SendDTAZV(contact, bankAccount, file.FilePath(), message, pin)
                                       : banking.SendSepaFile(contact, bankAccount, file.FilePath(), message, pin);
    // Orders are marked only after the bank call reports success; after a failed sending this code
    // leaves them unmarked.
    if (sent)
      put(markProcessed(claim, orders, ids, kTextSentNotMarked, message), true);
    else
      put(failure(message), true);
  }

  const TCommandLineHost& host_;
  const bool windowless_;
  bool done_ = false;
  bool failed_ = false;
  std::optional<int> selectedAccount_;
};

}  // namespace

// Only parses and carries out nothing. It uses the same folder for the parsing as
// ProcessCommandLine, so both reach the same plan as long as the current folder stays the same.
bool CommandLineHasWork(const QStringList& arguments) {
  return ParseCommandLine(arguments, QDir::currentPath()).HasWork();
}

TCommandLineRun ProcessCommandLine(const QStringList& arguments, const TCommandLineHost& host) {
  const bool windowless = IsNoGuiMode() || platform::IsHeadless();
  // Without a window the import's progress has nowhere to show.
  struct ProgressScope {
    bool active;
    explicit ProgressScope(bool on) : active(on) {
      if (active) SetProgressIndicatorFactory([] { return std::make_unique<NullProgressIndicator>(); });
    }
    ~ProgressScope() {
      // Clears the factory instead of restoring an earlier one, also when an exception leaves the
      // function.
      if (active) SetProgressIndicatorFactory({});
    }
  } progress(windowless);
  return CommandLineRun(host, windowless).Run(ParseCommandLine(arguments, QDir::currentPath()));
}
