#pragma once
// The print set-up: the printer that the program prints on for the rest of
// this run, chosen from the print system's printers (the default one first),
// and through "Properties..." its paper and orientation for this run.

#include "common/forms/VantoForm.h"

#include <QPageLayout>
#include <QString>

#include <memory>

class TPrintReportOptions;

namespace Ui {
class TPrintSetupDlg;
}

class TPrintSetupDlg : public TVantoForm {
  Q_OBJECT

 public:
  // Lists the printers and selects the one the options name.
  explicit TPrintSetupDlg(TPrintReportOptions& pOptions, QWidget* pParent = nullptr);
  ~TPrintSetupDlg() override;

  Ui::TPrintSetupDlg* ui() const { return ui_.get(); }
  // The printers in list order: the default one first, then the others as
  // the print system names them, and last the PDF-file printer.
  static QStringList OrderedPrinterNames();

  // OK: the chosen printer becomes the program's (PrinterName) and the page
  // set-up made for it applies to this run's print jobs.
  void Apply();

 private:
  void PrinterChanged();
  void PropertiesClick();

  std::unique_ptr<Ui::TPrintSetupDlg> ui_;
  TPrintReportOptions& options_;
  // The page set-up chosen with "Properties..." and the printer it was made for.
  QPageLayout pageLayout_;
  QString pageLayoutPrinter_;
};
