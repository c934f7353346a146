/*
 * Fills the form of an EU standard transfer from a transaction, checks it and writes it back. The
 * country list can follow the IBAN: countryFollowsIban_ tells whether it still does, and
 * followedCode_ holds the country code last looked at. Load sets both anew for each order, and a
 * choice in the country list by the user ends the following. Save leaves the order's own country
 * or currency in place when the list in question has no selection.
 */
#include "app/entry/DTAusFrame.h"

#include "ui_DTAusFrame.h"

#include "app/DataMod.h"
#include "common/support/VantoEurekaLog.h"
#include "core/data/AccountInfo.h"
#include "core/data/CountryInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/iban/IbanBicLib.h"
#include "core/paymentfiles/Utils.h"

namespace {

const QColor kPaper(222, 232, 250);

}  // namespace

TDtAusZv::TDtAusZv(QWidget* pParent) : TBaseTransactionFrame(pParent), ui(std::make_unique<Ui::TDtAusZv>()) {
  ui->setupUi(this);
  initControls();
}

// The unique_ptr needs the complete Ui::TDtAusZv to delete it, and only this side of the header
// includes it.
TDtAusZv::~TDtAusZv() = default;

void TDtAusZv::initControls() {
  BindSharedControls({ui->chk_vwzbeh, ui->cmb_nameausvorlage, ui->edt_betrag, ui->PurposesMemo, ui->dtp_termin,
                      ui->chk_vorlage, ui->edt_empName},
                     {cNameSetDTA, 4, 35, cForeignReplacements});
  for (TVantoEdit* edit : {ui->edt_empName, ui->edt_empname2, ui->edt_empstrasse, ui->edt_emport->Edit()})
    SetupNameEdit(edit, cNameSetDTA, 35, cForeignReplacements);
  SetupIbanBicEdits(ui->edt_empIBAN, ui->edt_empBIC);
  ui->edt_betrag->SetCharCase(TVantoEdit::ecUpperCase);
  // Skipping empty parts keeps a doubled or trailing comma from adding a blank currency to the
  // list.
  ui->cmb_buchungswaehrung->addItems(TCountryData::GetAvailableCurrenciesAsCSV().split(u',', Qt::SkipEmptyParts));

  HookValidation(ui->edt_emport, &TBaseValidationFrame::doDataFieldRequired);
  connect(ui->edt_empIBAN, &TVantoValidationEdit::OnChange, this, guarded([this] { FollowIbanCountry(); }));
  // A selection made in code does not raise activated, so FollowIbanCountry can call
  // setCurrentIndex without switching itself off here.
  connect(ui->edt_empland, &QComboBox::activated, this, [this] { countryFollowsIban_ = false; });
  ui->edt_betrag->OnValidate = [this](QObject* pSender, int& pState) { edt_betragValidate(pSender, pState); };
  ShowValidationImages({ui->edt_emport, ui->edt_empIBAN, ui->edt_empBIC, ui->edt_betrag});

  for (QWidget* control :
       std::initializer_list<QWidget*>{ui->edt_empName, ui->edt_empname2, ui->edt_empstrasse, ui->edt_emport,
                                       ui->edt_empland, ui->edt_empIBAN, ui->edt_empBIC, ui->cmb_buchungswaehrung})
    WatchDataControl(control);
  PaintBackground({ui->ShapeName, ui->ShapeIBAN, ui->ShapeBIC, ui->ShapeCurrency, ui->ShapeBetrag, ui->ShapeTermin,
                   ui->ShapePurpose, ui->ShapeAuftragg},
                  kPaper);
  PaintBackground({ui->dbl_auftragg, ui->dbl_ktonr, ui->dbl_hinst, ui->dbl_hblz}, Qt::white);
}

// Without a transaction the answer is false, so the amount check can run before an order is
// loaded.
bool TDtAusZv::AllowsCurrencyChange() { return Transaction() && Transaction()->GetAccount().AllowCurrencyChange(); }

// Takes a whole IBAN or just its start, in either case: "de89" is looked up as "DE". A single
// letter, or a digit among the first two characters as in "D1", gives 0 without a lookup.
int TDtAusZv::IbanCountryId(const QString& pIban) {
  const QString code = pIban.left(2).toUpper();
  const auto letter = [](QChar c) { return c >= u'A' && c <= u'Z'; };
  if (code.size() != 2 || !letter(code[0]) || !letter(code[1])) return 0;
  return TCountryData::FindCountryIdByCode(code);
}

void TDtAusZv::FollowIbanCountry() {
  if (!countryFollowsIban_) return;
  // Looked up once per country code, not for every character typed.
  const QString code = ui->edt_empIBAN->Text().left(2).toUpper();
  if (code == followedCode_) return;
  // Remembered before the lookup, so that a code the table lacks is not searched again with each
  // further character. Typing "DE89" passes "D" and "DE" through here, and the digits after them
  // change nothing.
  followedCode_ = code;
  const int country = IbanCountryId(code);
  if (country == 0) return;
  TCountryData found;
  found.Load(country);
  // When the list has no such name, the present selection stays.
  const int item = ui->edt_empland->findText(found.CountryName());
  if (item >= 0) ui->edt_empland->setCurrentIndex(item);
}

void TDtAusZv::edt_betragValidate(QObject* Sender, int& State) {
  Apply(Sender, CheckAmount(ui->edt_betrag->Text(), AllowsCurrencyChange()), State);
}

void TDtAusZv::Load(TTransactionData* pTransactionData) {
  TBaseTransactionFrame::Load(pTransactionData);
  if (!Transaction()) return;
  TTransactionData& order = *Transaction();
  TLoadingBracket loading;
  ui->edt_empName->SetText(order.traRecipientName1);
  ui->edt_empname2->SetText(order.traRecipientName2);
  ui->edt_empstrasse->SetText(order.traAddress1);
  ui->edt_emport->SetText(order.traAddress2);
  ui->edt_empland->clear();
  ui->edt_empland->addItems(order.GetCountry().GetNameList());
  // A name missing from the list gives -1 and so no selection, which Save takes as "keep the
  // order's country".
  ui->edt_empland->setCurrentIndex(ui->edt_empland->findText(order.GetCountry().CountryName()));
  // A new order's country is the list's first only by default; a stored
  // country that differs from its IBAN's was chosen.
  const int ibanCountry = IbanCountryId(order.traIBAN);
  // For a stored order with a French IBAN and Belgium as country the two ids differ, so later
  // edits of the IBAN leave Belgium alone. An order without a usable IBAN code still follows. This
  // and followedCode_ are set before the IBAN text, so that a change it raises already meets the
  // new order's state.
  countryFollowsIban_ = order.ID() <= 0 || ibanCountry == 0 || ibanCountry == order.traCountryCode;
  followedCode_.clear();
  ui->edt_empIBAN->SetText(FormatIBAN(order.traIBAN));
  ui->edt_empBIC->SetText(order.GetBIC());
  ui->cmb_buchungswaehrung->setCurrentIndex(ui->cmb_buchungswaehrung->findText(order.traCurrency));
  ui->cmb_buchungswaehrung->setEnabled(order.GetAccount().AllowCurrencyChange());
  LoadSharedControls(order);
  ShowInstructingAccount(order.GetAccount(), ui->dbl_auftragg, ui->dbl_hblz, ui->dbl_hinst, ui->dbl_ktonr);
}

void TDtAusZv::Save() {
  if (!Transaction()) return;
  TTransactionData& order = *Transaction();
  // The kind first: it decides the width of the purpose lines.
  order.traKind = traEuStd;
  order.SetRecipientName1(ui->edt_empName->Text());
  order.traRecipientName2 = ui->edt_empname2->Text();
  order.traAddress1 = ui->edt_empstrasse->Text();
  order.traAddress2 = ui->edt_emport->Text();
  // With no country chosen, or one the table no longer has, the order keeps its own.
  if (ui->edt_empland->currentIndex() >= 0) {
    const int country = TCountryData::GetCountryIdByName(ui->edt_empland->currentText());
    if (country > 0) order.SetCountryCode(country);
  }
  order.SetIBAN(ui->edt_empIBAN->Text());
  order.traBIC = ui->edt_empBIC->Text();
  // Load leaves the list without a selection when it lacks the order's currency; the test keeps
  // that currency from being overwritten with an empty text.
  if (ui->cmb_buchungswaehrung->currentIndex() >= 0) order.traCurrency = ui->cmb_buchungswaehrung->currentText();
  SaveSharedControls(order);
}
