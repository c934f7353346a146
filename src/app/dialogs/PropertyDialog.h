#pragma once
// The settings dialog: where the program database lies, the zip options of
// mailed payment files, the export folders and numbers of accompanying
// sheets, and the print template of the order list.

#include "common/forms/VantoForm.h"

#include <QString>

#include <memory>

class IDatabaseRelocationHost;
class TDatabase;
class TGlobalOptions;
class QAbstractButton;

namespace Ui {
class TPropertyForm;
}

inline const QString kTextDtaZVPathEmpty =
    QStringLiteral("The target path of the DTAZV-file is empty. Restoring default path.");
inline const QString kTextSepaPathEmpty =
    QStringLiteral("The target path of the SEPA-file is empty. Restoring default path.");
inline const QString kTextDtaPathEmpty =
    QStringLiteral("The target path of the DTA-file is empty. Restoring default path.");
inline const QString kTextDatabasePathEmpty = QStringLiteral("The location of the Database may not be empty");

class TPropertyForm : public TVantoForm {
  Q_OBJECT

 public:
  // pHost is the main window, which frees and shows its pages when the
  // database moves; null where no window shows pages.
  TPropertyForm(TGlobalOptions& pOptions, TDatabase& pDatabase, IDatabaseRelocationHost* pHost,
                QWidget* pParent = nullptr);
  ~TPropertyForm() override;

  void LoadData();
  // Stores the controls into the settings, all but the database folder,
  // which OK moves on its own.
  void SaveData();

  Ui::TPropertyForm* ui() const { return ui_.get(); }

 protected:
  void showEvent(QShowEvent* pEvent) override;

 private:
  void DatabaseLocationClick(QAbstractButton* pButton);
  void edt_einstdbpfadChange();
  void dtaSendasZipClick();
  void btn_einstedittemplateClick();
  void btn_einstokClick();
  void setDatabaseEditFromRadio();
  QAbstractButton* checkedLocation() const;
  // The absolute folder of an edit ("~/" is the home folder), empty for an
  // empty edit; false after an error box naming the field.
  bool folderOf(const QString& pText, const QString& pField, QString& pFolder);

  std::unique_ptr<Ui::TPropertyForm> ui_;
  TGlobalOptions& options_;
  TDatabase& database_;
  IDatabaseRelocationHost* host_;
  // The database folder typed last while "User defined directory" was checked.
  QString fUserDefinedPath;
  QAbstractButton* fLocation = nullptr;  // the location chosen before the click
  bool loading_ = false;
};
