#pragma once
// The entry frame of an EU standard transfer (written as a DTAZV file):
// recipient with address and country, IBAN and BIC, currency, amount,
// purpose lines and date, on a form that looks like the paper order.

#include "app/entry/BaseTraFrame.h"

#include <memory>

namespace Ui {
class TDtAusZv;
}

class TDtAusZv : public TBaseTransactionFrame {
  Q_OBJECT

 public:
  explicit TDtAusZv(QWidget* pParent = nullptr);
  ~TDtAusZv() override;

  void initControls() override;
  void Load(TTransactionData* pTransactionData) override;
  void Save() override;

  void edt_betragValidate(QObject* Sender, int& State);

 private:
  bool AllowsCurrencyChange();
  // The country of the IBAN's country code, 0 when the table has none.
  static int IbanCountryId(const QString& pIban);
  // While the user has not chosen a country, it is the IBAN's.
  void FollowIbanCountry();

  bool countryFollowsIban_ = true;
  QString followedCode_;  // the IBAN's country code the list follows

  std::unique_ptr<Ui::TDtAusZv> ui;
};
