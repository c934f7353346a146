#pragma once
// The entry frame of a German domestic order (written as a DTAUS file):
// the order kind, recipient or payer with account number and bank code,
// amount, purpose lines and date. Debits are shown in light red, the other
// kinds in light yellow.

#include "app/entry/BaseTraFrame.h"
#include "core/data/TransactionType.h"

#include <memory>

namespace Ui {
class TDTAOrder;
}

inline const QString kTextInvalidBankNumber = QStringLiteral("Invalid Bank number");
inline const QString kTextUnknownBankNumber = QStringLiteral("Unknown Bank number");

// The bank code check of the domestic order.
TFieldVerdict CheckBankNo(const QString& pText);

class TDTAOrder : public TBaseTransactionFrame {
  Q_OBJECT

 public:
  explicit TDTAOrder(QWidget* pParent = nullptr);
  ~TDTAOrder() override;

  void initControls() override;
  void Load(TTransactionData* pTransactionData) override;
  void Save() override;

  void edt_betragValidate(QObject* Sender, int& State);
  void edt_empblzValidate(QObject* Sender, int& State);
  void edt_empblzChange();
  void lab_h1_cbChange();

 private:
  TExtendedTransactionType SelectedKind() const;
  void UpdateLayout();

  std::unique_ptr<Ui::TDTAOrder> ui;
};
