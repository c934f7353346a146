#pragma once
// The base of the three entry frames of the transactions workspace. A frame
// shows one payment order (not owned), reports the user's edits through
// OnDataChanged, and fills the order from a template chosen in its template
// combo box, after which OnTransactionReplaced tells the workspace.
//
// Each entry frame's constructor builds its form and then calls its own
// initControls, so every frame is ready when created.

#include "app/entry/BaseValFrame.h"
#include "common/support/Currency.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>

class QAbstractButton;
class QDateEdit;
class QLabel;
class TAccountData;
class TVantoEdit;
class TVantoValidationEdit;
class TTransactionData;
class TVantoComboBox;
class TZahloraSynMemo;

// The characters the payment formats accept in names and purposes.
inline const QString cNameSetDTA =
    QStringLiteral("äÄöÖüÜßabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,&-/+*$% ");
inline const QString cNameSetSEPA =
    QStringLiteral("äÄöÖüÜßabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-/+?:()' ");
inline const QString cAmountSet = QStringLiteral("0123456789,.");
inline const QString cDigits = QStringLiteral("0123456789");
// The IBAN field also takes the blanks between the groups of four it shows.
inline const QString cIbanSet =
    QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
inline const QStringList cUmlautReplacements = {QStringLiteral("ä=ae"), QStringLiteral("Ä=AE"), QStringLiteral("ü=ue"),
                                                QStringLiteral("Ü=UE"), QStringLiteral("ö=oe"), QStringLiteral("Ö=OE"),
                                                QStringLiteral("ß=ss")};
// The EU standard and SEPA frames: umlauts spelled out, and "&" as "+", as
// their files write it.
inline const QStringList cForeignReplacements = cUmlautReplacements + QStringList{QStringLiteral("&=+")};

// The purpose text as it is left in the memo: lines longer than pWidth cut
// into pieces of pWidth, trailing blanks stripped, CR LF between the lines.
QString WrapPurposeLines(const QString& pCrLfText, int pWidth);

inline const QString kTextNewFromTemplate = QStringLiteral(
    "Do you wish to create a new transaction with the given data?\r\nChoose No to overwrite the given transaction "
    "data.");

// The amount of an entry frame's amount field: an empty text counts as 0,
// a text that is no amount (TTypedAmount) gives nothing.
std::optional<Currency> EnteredAmount(const QString& pText, const QLocale& pLocale = QLocale());

// The amount check of the entry frames. A text that is no amount is an error
// that says why; an empty one counts as 0. Amounts above 50,000.00 are
// allowed only with pAboveFiftyThousand; above 999,999,999.99 never.
TFieldVerdict CheckAmount(const QString& pText, bool pAboveFiftyThousand, const QLocale& pLocale = QLocale());

class TBaseTransactionFrame : public TBaseValidationFrame {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(QObject* Sender)>;
  // Set by the workspace.
  TNotifyEvent OnTransactionReplaced;
  TNotifyEvent OnDataChanged;

  explicit TBaseTransactionFrame(QWidget* pParent = nullptr);

  // The "keep data" check box of the frame.
  virtual bool GetKeepData();
  virtual void SetKeepData(bool pValue);
  virtual int GetSelectedTemplate();
  virtual void initControls();
  // Puts the focus on the frame's first field.
  void ShowFrame() override;
  // Keeps pTransactionData as the order shown when it is not null.
  virtual void Load(TTransactionData* pTransactionData);
  // The controls into the order; nothing is written to the database. An
  // amount text that is no amount leaves the order's amount as it was.
  virtual void Save();
  // True when the order is unchanged or the amount field holds an amount
  // (or nothing, which is 0). Otherwise the user is told why, the field keeps
  // its text and gets the focus, and the order must not be stored.
  bool AcceptTypedAmount();

  TTransactionData* Transaction() const { return transaction_; }

  // The change event of every data control: reported unless the controls
  // are being filled from the order.
  void doDataChanged();
  // The template combo box opens: fetch the account's templates.
  void doTemplateDropDown();
  // The user chose a template.
  void doTemplateSelectSelect();

 protected:
  // While it lives, changes of the controls are not reported.
  class TLoadingBracket {
   public:
    TLoadingBracket();
    ~TLoadingBracket();
    TLoadingBracket(const TLoadingBracket&) = delete;
    TLoadingBracket& operator=(const TLoadingBracket&) = delete;
  };

  // The controls every entry frame has. The frame's initControls binds them
  // once; the base then sets them up, watches them, and loads and saves them.
  struct TSharedControls {
    QAbstractButton* KeepData = nullptr;
    TVantoComboBox* TemplateCombo = nullptr;
    TVantoValidationEdit* Amount = nullptr;
    TZahloraSynMemo* Purposes = nullptr;
    QDateEdit* Date = nullptr;
    QAbstractButton* IsTemplate = nullptr;
    // Gets the focus when the frame is shown.
    QWidget* FirstField = nullptr;
  };
  // The purposes memo's character set, lines and characters per line.
  struct TPurposeRules {
    QString ValidChars;
    int Lines = 4;
    int Width = 35;
    QStringList Replacements;
  };
  void BindSharedControls(const TSharedControls& pControls, const TPurposeRules& pPurposes);
  // A name or address field: upper case, pValidChars only, at most pMaxLength characters.
  static void SetupNameEdit(TVantoEdit* pEdit, const QString& pValidChars, int pMaxLength,
                            const QStringList& pReplacements);
  // The IBAN and BIC fields of a foreign order with their checks.
  void SetupIbanBicEdits(TVantoValidationEdit* pIban, TVantoValidationEdit* pBic);
  // The state icons of the validating edits.
  static void ShowValidationImages(std::initializer_list<TVantoValidationEdit*> pEdits);
  // The shared controls from the order and back; the caller brackets the load.
  void LoadSharedControls(const TTransactionData& pOrder);
  void SaveSharedControls(TTransactionData& pOrder);
  // The ordering party's box: name, bank code in groups of three, bank name, account number.
  static void ShowInstructingAccount(TAccountData& pAccount, QLabel* pName, QLabel* pBankCode, QLabel* pBankName,
                                     QLabel* pAccountNo);

  // Reports the changes of a data control through doDataChanged: text,
  // check, date and (user-chosen) list item.
  void WatchDataControl(QWidget* pControl);
  // The template combo box: fetched on opening, applied on the user's choice.
  void BindTemplateCombo(TVantoComboBox* pCombo);
  // The template chosen last: -1 while a choice runs or when it named no row.
  int SelectedTemplateID() const { return selectedTemplate_; }
  // The frame's amount field, for AcceptTypedAmount.
  void BindAmountEdit(TVantoValidationEdit* pEdit) { amountEdit_ = pEdit; }
  // Leaving the memo wraps and strips its lines to pWidth.
  void BindPurposesMemo(TZahloraSynMemo* pMemo, int pWidth);
  void PurposesMemoExit();

  // As high as pLines lines of the memo's font, so the grid shows whole.
  static void FitMemoToLines(TZahloraSynMemo* pMemo, int pLines);
  // A calendar drop-down and the locale's short date with a four-digit year.
  static void SetupDatePicker(QDateEdit* pPicker);
  // Fills the widgets' background (shapes and labels).
  static void PaintBackground(const QList<QWidget*>& pWidgets, const QColor& pColour);
  // The order's date with the time it had; midnight for an order without one.
  static QDateTime WithDate(const QDateTime& pStored, const QDate& pDate);

  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

 private:
  TTransactionData* transaction_ = nullptr;
  TSharedControls shared_;
  TVantoComboBox* templateCombo_ = nullptr;
  TVantoValidationEdit* amountEdit_ = nullptr;
  TZahloraSynMemo* purposesMemo_ = nullptr;
  int purposeWidth_ = 35;
  std::optional<QStringList> templateList_;
  int selectedTemplate_ = 0;
};
