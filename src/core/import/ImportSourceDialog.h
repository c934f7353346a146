#pragma once
// Chooses the ODBC data source of an import: one of the user's or the
// system's DSNs, or a connection string, with an optional login. The
// password is kept only when "Passwort speichern" is ticked.

#include "common/forms/VantoForm.h"

#include <memory>

namespace Ui {
class TImportSourceDialog;
}

class TImportSourceDialog : public TVantoForm {
  Q_OBJECT

 public:
  explicit TImportSourceDialog(QWidget* parent = nullptr);
  ~TImportSourceDialog() override;

  Ui::TImportSourceDialog* ui() const { return ui_.get(); }

  // The chosen DSN or the connection string; empty when none was given.
  QString Connection() const;
  QString User() const;
  QString Password() const;
  bool SavePassword() const;

 private:
  void updateControls();
  std::unique_ptr<Ui::TImportSourceDialog> ui_;
};
