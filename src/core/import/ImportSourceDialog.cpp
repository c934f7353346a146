/*
 * Offers the ODBC data sources in a list and a connection string as the alternative. Connection()
 * alone decides what was chosen: the OK button and the double click both depend on it being
 * non-empty. Changes of the choice, the text or the current row run updateControls.
 */
#include "core/import/ImportSourceDialog.h"

#include "ui_ImportSourceDialog.h"

#include "platform/tables/OdbcTableSource.h"

#include <QPushButton>

namespace {
constexpr int kDsnNameRole = Qt::UserRole;
}

TImportSourceDialog::TImportSourceDialog(QWidget* parent)
    : TVantoForm(parent), ui_(std::make_unique<Ui::TImportSourceDialog>()) {
  ui_->setupUi(this);
  for (const platform::OdbcDataSourceName& source : platform::odbcDataSourceNames()) {
    const QString kind = source.system ? QStringLiteral("System") : QStringLiteral("Benutzer");
    auto* item = new QListWidgetItem(
        source.description.isEmpty() ? QStringLiteral("%1 (%2)").arg(source.name, kind)
                                     : QStringLiteral("%1 (%2, %3)").arg(source.name, kind, source.description),
        ui_->lst_dsn);
    // The shown text also holds kind and description, so the bare name is kept beside it for
    // Connection().
    item->setData(kDsnNameRole, source.name);
  }
  if (ui_->lst_dsn->count() > 0) ui_->lst_dsn->setCurrentRow(0);
  connect(ui_->rdb_dsn, &QRadioButton::toggled, this, [this] { updateControls(); });
  connect(ui_->edt_constring, &QLineEdit::textChanged, this, [this] { updateControls(); });
  connect(ui_->lst_dsn, &QListWidget::currentRowChanged, this, [this] { updateControls(); });
  connect(ui_->lst_dsn, &QListWidget::itemDoubleClicked, this, [this] {
    // A double click does not go through the OK button, so the same condition is tested here.
    if (!Connection().isEmpty()) accept();
  });
  connect(ui_->ButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui_->ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The list was filled before the signals were connected, so the first state is set by hand.
  updateControls();
}

// Defined here because unique_ptr needs the complete Ui class, which the header only declares.
TImportSourceDialog::~TImportSourceDialog() = default;

void TImportSourceDialog::updateControls() {
  const bool byDsn = ui_->rdb_dsn->isChecked();
  ui_->lst_dsn->setEnabled(byDsn);
  ui_->edt_constring->setEnabled(!byDsn);
  ui_->ButtonBox->button(QDialogButtonBox::Ok)->setEnabled(!Connection().isEmpty());
}

QString TImportSourceDialog::Connection() const {
  // A text of blanks counts as no connection.
  if (!ui_->rdb_dsn->isChecked()) return ui_->edt_constring->text().trimmed();
  const QListWidgetItem* item = ui_->lst_dsn->currentItem();
  return item ? item->data(kDsnNameRole).toString() : QString();
}

QString TImportSourceDialog::User() const { return ui_->edt_user->text(); }
QString TImportSourceDialog::Password() const { return ui_->edt_password->text(); }
bool TImportSourceDialog::SavePassword() const { return ui_->chk_savepassword->isChecked(); }
