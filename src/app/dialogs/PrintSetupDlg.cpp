/*
 * Lets the user choose a printer and its page layout, and stores both when OK is clicked. Until
 * then a layout accepted in the page setup is held in the dialog together with the name of its
 * printer, so Cancel discards it. PrinterChanged refreshes the details and buttons whenever the
 * choice changes. Apply writes the printer name to the options and hands the layout to
 * PrintService.
 */
#include "app/dialogs/PrintSetupDlg.h"

#include "common/controls/ModalRunner.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "core/options/GOptions.h"
#include "platform/PrintService.h"
#include "ui_PrintSetupDlg.h"

#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

TPrintSetupDlg::TPrintSetupDlg(TPrintReportOptions& pOptions, QWidget* pParent)
    : TVantoForm(pParent), ui_(std::make_unique<Ui::TPrintSetupDlg>()), options_(pOptions) {
  ui_->setupUi(this);
  SetBorderStyle(bsDialog);
  ui_->PrinterCombo->addItems(OrderedPrinterNames());
  // The result is -1 when the stored printer no longer exists. The choice then falls on the first
  // entry, or on the PDF file if there are no printers.
  const int selected = ui_->PrinterCombo->findText(options_.PrinterName());
  // Without a printer the PDF file, the last entry, is the printer.
  ui_->PrinterCombo->setCurrentIndex(selected >= 0 ? selected : TPrinterList::Current().Names().isEmpty()
                                                                     ? ui_->PrinterCombo->count() - 1
                                                                     : 0);
  // Called by hand because the signal is connected only afterwards, so the index set above went
  // unnoticed.
  PrinterChanged();
  connect(ui_->PrinterCombo, &QComboBox::currentIndexChanged, this, guarded([this] { PrinterChanged(); }));
  connect(ui_->PropertiesButton, &QPushButton::clicked, this, guarded([this] { PropertiesClick(); }));
  connect(ui_->ButtonBox, &QDialogButtonBox::accepted, this, guarded([this] {
            Apply();
            done(mrOk);
          }));
  connect(ui_->ButtonBox, &QDialogButtonBox::rejected, this, [this] { done(mrCancel); });
}

TPrintSetupDlg::~TPrintSetupDlg() = default;

QStringList TPrintSetupDlg::OrderedPrinterNames() {
  const TPrinterList& printers = TPrinterList::Current();
  QStringList names = printers.Names();
  const QString standard = printers.DefaultName ? printers.DefaultName() : QString();
  // removeAll returns how many it removed, so the standard printer moves to the front only if it
  // was listed. With A, B, C and the standard B the result is B, A, C and then the PDF entry.
  if (names.removeAll(standard) > 0) names.prepend(standard);
  // Removing the name before appending it leaves it in the list once and at the end, where the
  // constructor looks for it.
  names.removeAll(platform::PrintService::pdfFilePrinterName());
  names.append(platform::PrintService::pdfFilePrinterName());
  return names;
}

void TPrintSetupDlg::PrinterChanged() {
  const QString name = ui_->PrinterCombo->currentText();
  const bool any = !name.isEmpty();
  ui_->PropertiesButton->setEnabled(any);
  ui_->ButtonBox->button(QDialogButtonBox::Ok)->setEnabled(any);
  // The PDF file is no installed printer that QPrinterInfo could describe, so its texts are set
  // here.
  if (name == platform::PrintService::pdfFilePrinterName()) {
    ui_->TypeValue->setText(QStringLiteral("PDF document"));
    ui_->WhereValue->setText(QStringLiteral("A file; its name is asked for when printing"));
    ui_->CommentValue->setText(QStringLiteral("Cover sheets go beside the payment file"));
    return;
  }
  const QPrinterInfo info = any ? QPrinterInfo::printerInfo(name) : QPrinterInfo();
  ui_->TypeValue->setText(info.makeAndModel());
  ui_->WhereValue->setText(info.location());
  ui_->CommentValue->setText(info.description());
}

void TPrintSetupDlg::PropertiesClick() {
  const QString name = ui_->PrinterCombo->currentText();
  if (name.isEmpty()) return;
  QPrinter printer;
  if (name == platform::PrintService::pdfFilePrinterName())
    printer.setOutputFormat(QPrinter::PdfFormat);
  else
    printer.setPrinterName(name);
  // A layout accepted earlier in this dialog goes before the one in PrintService, and either is
  // used only for the printer it belongs to. Otherwise the printer keeps its own default.
  if (pageLayoutPrinter_ == name && pageLayout_.isValid()) {
    printer.setPageLayout(pageLayout_);
  } else if (platform::PrintService::selectedPrinter() == name && platform::PrintService::pageLayout().isValid()) {
    printer.setPageLayout(platform::PrintService::pageLayout());
  }
  QPageSetupDialog dialog(&printer, this);
  dialog.setObjectName(QStringLiteral("PageSetupDialog"));
  if (controls::RunModal(dialog) != QDialog::Accepted) return;
  pageLayout_ = printer.pageLayout();
  // The name is kept with the layout because another printer may be chosen before OK.
  pageLayoutPrinter_ = name;
}

void TPrintSetupDlg::Apply() {
  const QString name = ui_->PrinterCombo->currentText();
  if (name.isEmpty()) return;
  // Compared before SetPrinterName overwrites the old name.
  const bool sameAsBefore = options_.PrinterName() == name;
  options_.SetPrinterName(name);
  // If a layout was accepted for A and B is then chosen, A's layout is not passed on. The layout
  // in PrintService is cleared if B is new, and left alone if B was already the stored printer.
  if (pageLayoutPrinter_ == name) {
    platform::PrintService::setPageLayout(pageLayout_);
  } else if (!sameAsBefore) {
    // Paper chosen for another printer does not fit this one.
    platform::PrintService::setPageLayout(QPageLayout());
  }
}
