#include "app/workspace/TransactionExportFlow.h"

#include "common/support/Exceptions.h"

#include <iterator>

namespace {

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

const TExportActionInfo& ExportActionInfo(TExportActionKind kind) {
  for (const TExportActionInfo& info : kInfos)
    if (info.kind == kind) return info;
  return kInfos[0];
}

void TTransactionExportFlow::Run(TExportActionKind /*kind*/) {
  throw Exception(QStringLiteral("Exporting from the workspace is not available yet."));
}
