#pragma once
// The entry frame of a SEPA credit transfer: recipient name, IBAN and BIC,
// amount in euros, purpose lines and date.

#include "app/entry/BaseTraFrame.h"

#include <memory>

namespace Ui {
class TSepaTransactionFrame;
}

class TSepaTransactionFrame : public TBaseTransactionFrame {
  Q_OBJECT

 public:
  explicit TSepaTransactionFrame(QWidget* pParent = nullptr);
  ~TSepaTransactionFrame() override;

  void initControls() override;
  void Load(TTransactionData* pTransactionData) override;
  void Save() override;

  void edt_betragValidate(QObject* Sender, int& State);
  // Shows the purpose's problem while the user types: once spelled out and
  // joined, it must fit the SEPA file's 140 characters.
  void PurposesMemoValidate();

 private:
  // The warning under the memo, hidden for "".
  void ShowPurposeProblem(const QString& pProblem);

  std::unique_ptr<Ui::TSepaTransactionFrame> ui;
};
