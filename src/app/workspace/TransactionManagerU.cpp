/*
 * Runs the page on which the user edits one order at a time and picks among the open orders of an
 * account. One TTransactionData object holds the edited order; the sidebar list decides what is
 * loaded into it, and an entry frame matching its kind shows and fills it. Operations that replace
 * the order, such as a new order, a template or a read card, first take over what was typed, then
 * ask about saving, then change the object and end in LoadData, which brings frame, toolbar
 * buttons and action states back in line.
 */
#include "app/workspace/TransactionManagerU.h"

#include "ui_TransactionManagerU.h"

#include "app/DataMod.h"
#include "app/dialogs/DiscountForm.h"
#include "app/dialogs/ListSelectionDlg.h"
#include "app/dialogs/TransactionHistoryDialog.h"
#include "app/dialogs/TransactionProblems.h"
#include "app/dialogs/TransactionTemplatesForm.h"
#include "app/entry/BaseTraFrame.h"
#include "app/entry/DTAFrame.h"
#include "app/entry/DTAusFrame.h"
#include "app/entry/SepaFrame.h"
#include "app/grids/TransactionTableModel.h"
#include "app/pages/ActionList.h"
#include "app/workspace/RowToolTips.h"
#include "common/controls/ModalRunner.h"
#include "common/controls/VantoListBox.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "core/cardreader/ECCard.h"
#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbComponents.h"
#include "core/database/DbConnection.h"
#include "core/import/VantoDataSetImport.h"
#include "core/iban/IbanBicLib.h"
#include "core/options/GOptions.h"
#include "core/paymentfiles/Utils.h"
#include "core/report/ReportTemplate.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

namespace {

// The program's loading counter, so that change handlers keep still while
// the controls are filled; ended on every way out.
auto loadingBracket() {
  // The caller has to keep the returned guard in a variable: as an unnamed temporary it would end
  // the loading state within the same statement.
  GetGlobalOptions().BeginLoading();
  return qScopeGuard([] { GetGlobalOptions().EndLoading(); });
}

// The hourglass, restored on every way out.
auto hourglass() {
  // Qt keeps override cursors on a stack, so nested guards come out right as long as each one
  // lives to the end of its scope.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  return qScopeGuard([] { QApplication::restoreOverrideCursor(); });
}

bool AskYes(const QString& pText) { return ShowMessageOrLog(pText, mtConfirmation, {mbYes, mbNo}) == mrYes; }

// The program database's connection; null while it is closed.
TVantoConnection* programConnection() {
  TPrimaryDatabase& database = GetPrimaryDatabase();
  // A null from here is expected by the callers: the counts answer it with zeros, and
  // currentListSource tests for it.
  return database.IsOpen() ? database.GetConnection() : nullptr;
}

// After a save: an order stored as invalid says why in the status bar; a
// valid one clears what an earlier save said there.
void showSavedValidity(QWidget* pPage, TTransactionData& pOrder) {
  // The page does not need to know its window: a status tip event is passed up the parent widgets
  // until one of them takes it, as a main window does for its status bar.
  QStatusTipEvent tip(pOrder.traDirty ? kTextSavedInvalid.arg(TransactionProblems(pOrder).join(QStringLiteral("; ")))
                                      : QString());
  QApplication::sendEvent(pPage, &tip);
}

}  // namespace

// The order of steps matters. The order object gets its account and kind first; the actions must
// exist before the toolbar and the menus place them; and InitView comes last, because it fills the
// list, loads an order into an entry frame and sets the default action of a toolbar button.
TTransactionMgr::TTransactionMgr(QWidget* pParent)
    : TBaseFrame(pParent), ui(std::make_unique<Ui::TTransactionMgr>()),
      transaction_(std::make_unique<TTransactionData>()) {
  setObjectName(QStringLiteral("TransactionMgr"));
  ui->setupUi(this);
  // With stretch 0 for the sidebar and 1 for the entry panel, extra width from resizing the window
  // goes to the entry panel.
  ui->ListSplitter->setStretchFactor(0, 0);
  ui->ListSplitter->setStretchFactor(1, 1);
  ui->pnl_offeneheader->setBackgroundRole(QPalette::Mid);

  transaction_->SetAccountID(currentAccountId());
  transaction_->traKind = traSepa;

  buildActions();
  buildToolBar();
  buildMenus();

  TVantoListBox* list = ui->TransactionsList;
  list->SetStyle(TVantoListBox::lbOwnerDrawFixed);
  fitRowsToFont();
  connect(list, &TVantoListBox::OnClick, this, guarded([this] { TransactionsListClick(); }));
  connect(list, &TVantoListBox::OnExtendedOwnerDrawItem, this,
          [this](TVantoListBox* control, int index, const QRect&, QStyle::State state, QPainter* canvas) {
            drawListItem(control, index, canvas, state.testFlag(QStyle::State_Selected));
          });
  // A red row tells why its order is not valid.
  new TRowToolTips(list, guarded([this](int row) {
    // RefreshTransactionList sets Qt::UserRole on invalid rows only, so a valid row ends here
    // without a database read. The order is loaded into an object of its own, which leaves the
    // edited one untouched.
    QListWidgetItem* item = ui->TransactionsList->item(row);
    if (!item || !item->data(Qt::UserRole).toBool()) return QString();
    TTransactionData order;
    order.Load(rowId(row, 0));
    return TransactionProblems(order).join(QLatin1Char('\n'));
  }));

  const auto loading = loadingBracket();
  InitView();
}

TTransactionMgr::~TTransactionMgr() {
  // The frame shows the order: it goes first.
  delete entryFrame_;
  entryFrame_ = nullptr;
}

// ---------------------------------------------------------------- building

QAction* TTransactionMgr::addAction(const QString& pName, const QString& pCaption, const QString& pHint,
                                    const QKeySequence& pShortcut, std::function<void()> pExecute,
                                    std::function<void(QAction&)> pUpdate) {
  auto* action = new QAction(pCaption, this);
  action->setObjectName(pName);
  action->setToolTip(pHint.isEmpty() ? pCaption : pHint);
  action->setStatusTip(pHint);
  action->setShortcut(pShortcut);
  // Limits a shortcut to the widgets the action was added to and their children, so the same keys
  // stay free for other parts of the window.
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  action->setProperty("category", QStringLiteral("Transactions"));
  return actions_->Add(action, std::move(pExecute), std::move(pUpdate));
}

// Creates the actions that buildToolBar and buildMenus refer to, so it has to run before them. An
// action gets a function to run and, where its state depends on the order, the list or the
// account, a second one that sets its enabled state in an update pass.
void TTransactionMgr::buildActions() {
  actions_ = new ActionList(this, nullptr);
  const QKeySequence none;

  newEuStdAction_ = addAction(QStringLiteral("NewEuStdTransactionAction"), QStringLiteral("New EU Standard Transaction"),
                              QStringLiteral("Create a new Standard Transaction for the European Union"), none,
                              [this] { NewTransactionActionExecute(traEuStd); });
  newSepaAction_ = addAction(QStringLiteral("NewSepaTransactionAction"), QStringLiteral("New Sepa Transaction"),
                             QStringLiteral("Create a new SEPA transaction"), none,
                             [this] { NewTransactionActionExecute(traSepa); });
  newDtaAction_ = addAction(QStringLiteral("NewDTATransactionAction"), QStringLiteral("New DTA Transaction"),
                            QStringLiteral("Create a new transaction for Germany"), none,
                            [this] { NewTransactionActionExecute(traDTA); });
  saveAction_ = addAction(QStringLiteral("SaveCurrentTransactionAction"), QStringLiteral("Save"),
                          QStringLiteral("Save the current Transaction"), QKeySequence(Qt::CTRL | Qt::Key_S),
                          [this] { SaveCurrentTransaction(); },
                          [this](QAction& a) { a.setEnabled(transaction_->Modified()); });
  deleteAction_ = addAction(QStringLiteral("DeleteCurrentTransactionAction"), QStringLiteral("Delete"),
                            QStringLiteral("Delete the current Transaction"), QKeySequence(Qt::CTRL | Qt::Key_D),
                            [this] { DeleteCurrentTransaction(); });
  deleteAllAction_ = addAction(QStringLiteral("DeleteAllOpenTransactionsAction"), QStringLiteral("Delete All"),
                               QStringLiteral("Delete the all open Transactions"), none,
                               [this] { DeleteAllOpenTransactions(); });

  // Without a selection currentRow() is -1. First and Previous are then off, while Next and Last
  // are on as soon as the list holds a row, and Next leads to row 0. With 5 rows, Next and Last
  // are off at row 4 only; with no rows the test is -1 < -1, which is off too.
  const auto above0 = [this](QAction& a) { a.setEnabled(ui->TransactionsList->currentRow() > 0); };
  const auto belowLast = [this](QAction& a) {
    a.setEnabled(ui->TransactionsList->currentRow() < ui->TransactionsList->count() - 1);
  };
  firstAction_ = addAction(QStringLiteral("FirstTransactionAction"), QStringLiteral("First"), QString(), none,
                           [this] { MoveInList(0); }, above0);
  previousAction_ = addAction(QStringLiteral("PreviousTransactionAction"), QStringLiteral("Previous"), QString(), none,
                              [this] { MoveInList(ui->TransactionsList->currentRow() - 1); }, above0);
  nextAction_ = addAction(QStringLiteral("NextTransactionAction"), QStringLiteral("Next"), QString(), none,
                          [this] { MoveInList(ui->TransactionsList->currentRow() + 1); }, belowLast);
  lastAction_ = addAction(QStringLiteral("LastTransactionAction"), QStringLiteral("Last"), QString(), none,
                          [this] { MoveInList(ui->TransactionsList->count() - 1); }, belowLast);

  templatesAction_ = addAction(
      QStringLiteral("TemplateDialogAction"), QStringLiteral("Templates"),
      QStringLiteral("Show and manage the transaction templates"), QKeySequence(Qt::CTRL | Qt::Key_T),
      [this] { TemplateDialog(); },
      [this](QAction& a) {
        // The account is that of the edited order. Going through counts_ keeps this cheap enough
        // to run in each update pass.
        a.setEnabled(counts_.TemplateCount(programConnection(), transaction_->traAccountID) > 0);
      });
  historyAction_ = addAction(QStringLiteral("ShowTransactionHistory"), QStringLiteral("Transaction History"),
                             QStringLiteral("Show the transaction history"), none, [this] { ShowTransactionHistory(); });
  printAction_ = addAction(QStringLiteral("PrintTransactionListAction"), QStringLiteral("Print List..."),
                           QStringLiteral("Print a list of transactions"), none, [this] { PrintTransactionList(); });
  discountAction_ = addAction(QStringLiteral("DiscountCalcAction"), QStringLiteral("Discount"),
                              QStringLiteral("Show the discount calculator"), none, [this] { DiscountCalc(); });
  calculatorAction_ = addAction(QStringLiteral("LaunchCalculatorAction"), QStringLiteral("Calculator"),
                                QStringLiteral("Open the calculator"), none, [] {
                                  if (const QString why = LaunchCalculator(); !why.isEmpty())
                                    ShowMessageOrLog(why, mtInformation, {mbOK});
                                });
  const QString importHint = QStringLiteral("Import transactions from an external location");
  importEuStdAction_ = addAction(QStringLiteral("ImportTransactionsAction"), QStringLiteral("Import EU-Standard-Transactions"),
                                 importHint, none, [this] { ImportTransactions(traEuStd); });
  importSepaAction_ = addAction(QStringLiteral("ImportSepaTransactions"), QStringLiteral("Import SEPA Transactions"),
                                importHint, none, [this] { ImportTransactions(traSepa); });
  importDtaAction_ = addAction(QStringLiteral("ImportDTATransactionsAction"),
                               QStringLiteral("Import German national Transactions"), importHint, none,
                               [this] { ImportTransactions(traDTA); });

  // The export actions are built from the table in TransactionExportFlow, so a new row there gets
  // its action here without further code. Its place in the toolbar and the menus still has to be
  // given by hand, as those name the kinds one by one.
  int count = 0;
  const TExportActionInfo* infos = ExportActionInfos(count);
  for (int i = 0; i < count; ++i) {
    const TExportActionInfo& info = infos[i];
    const TExportActionKind kind = info.kind;
    const TTransactionType orderKind = info.transactionType;
    const bool hbci = info.sendsByHbci;
    QAction* action = addAction(info.objectName, info.caption, info.hint, none, [this, kind] { RunExportAction(kind); },
                                [this, orderKind, hbci](QAction& a) {
                                  // An export needs at least one open order of its kind, and one
                                  // by HBCI also an account whose OnlineType is not 0. The account
                                  // is asked for in each pass, so a change of account takes effect
                                  // without building the actions again.
                                  a.setEnabled(openCount(orderKind) > 0 &&
                                               (!hbci || CurrentAccount().OnlineType() != 0));
                                });
    exportActions_.insert(int(kind), action);
  }

  // DataMod may be null; the actions then work without icons.
  if (DataMod) {
    const TGlobalImages& images = DataMod->GlobalImages();
    const std::pair<QAction*, TGlobalImage> icons[] = {
        {newEuStdAction_, TGlobalImage::New},        {newSepaAction_, TGlobalImage::New},
        {newDtaAction_, TGlobalImage::New},          {saveAction_, TGlobalImage::Save},
        {deleteAction_, TGlobalImage::Delete},       {firstAction_, TGlobalImage::First},
        {previousAction_, TGlobalImage::Previous},   {nextAction_, TGlobalImage::Next},
        {lastAction_, TGlobalImage::Last},           {templatesAction_, TGlobalImage::Templates},
        {historyAction_, TGlobalImage::History},     {printAction_, TGlobalImage::Print},
        {discountAction_, TGlobalImage::Discount},   {calculatorAction_, TGlobalImage::Calculator},
        {importEuStdAction_, TGlobalImage::Import},  {importSepaAction_, TGlobalImage::Import},
        {importDtaAction_, TGlobalImage::Import},
    };
    for (const auto& [action, image] : icons) action->setIcon(images.Icon(image));
    for (int i = 0; i < count; ++i)
      exportAction(infos[i].kind)->setIcon(images.Icon(infos[i].sendsByHbci ? TGlobalImage::Send
                                                                           : TGlobalImage::SaveToFile));
  }
}

QMenu* TTransactionMgr::makeMenu(const QString& pName, const QString& pTitle, QWidget* pParent) {
  auto* menu = new QMenu(pTitle, pParent);
  menu->setObjectName(pName);
  // Qt menus do not show the tool tips of their actions unless told to.
  menu->setToolTipsVisible(true);
  return menu;
}

QToolButton* TTransactionMgr::addDropDown(const QString& pName, const QString& pCaption, QMenu* pMenu) {
  auto* button = new QToolButton(ui->ToolBar1);
  button->setObjectName(pName);
  button->setText(pCaption);
  // Splits the button: its main part runs the default action, the arrow opens the menu. The
  // default actions are set later by UpdateNewTransactionButton and UpdateToolbarActions.
  button->setPopupMode(QToolButton::MenuButtonPopup);
  button->setMenu(pMenu);
  button->setAutoRaise(true);
  // A click on the button leaves the focus in the entry field the user is working in.
  button->setFocusPolicy(Qt::NoFocus);
  button->setIconSize(ui->ToolBar1->iconSize());
  ui->ToolBar1->addWidget(button);
  return button;
}

void TTransactionMgr::buildToolBar() {
  QToolBar* bar = ui->ToolBar1;
  newPopup_ = makeMenu(QStringLiteral("NewTransactionPopup"), QString(), this);
  newPopup_->addActions({newEuStdAction_, newSepaAction_, newDtaAction_});
  importPopup_ = makeMenu(QStringLiteral("ImportPopupMenu"), QString(), this);
  importPopup_->addActions({importEuStdAction_, importSepaAction_, importDtaAction_});
  saveToFilePopup_ = makeMenu(QStringLiteral("SaveToFilePopup"), QString(), this);
  saveToFilePopup_->addActions({exportAction(TExportActionKind::SaveDtaZvFile),
                                exportAction(TExportActionKind::SaveSepaFile),
                                exportAction(TExportActionKind::MailDtaZvFile),
                                exportAction(TExportActionKind::SaveDtaFile)});
  sendPerHbciPopup_ = makeMenu(QStringLiteral("SendPerHBCIPopup"), QString(), this);
  sendPerHbciPopup_->addActions({exportAction(TExportActionKind::SendDtaZvHbci),
                                 exportAction(TExportActionKind::SendSepaHbci),
                                 exportAction(TExportActionKind::SendDtaHbci)});

  newButton_ = addDropDown(QStringLiteral("NewTransactionToolbarButton"), QStringLiteral("New"), newPopup_);
  bar->addAction(saveAction_);
  bar->addSeparator();
  bar->addActions({firstAction_, previousAction_, nextAction_, lastAction_});
  bar->addSeparator();
  importButton_ = addDropDown(QStringLiteral("ImportToolbutton"), QStringLiteral("Import"), importPopup_);
  saveToFileButton_ = addDropDown(QStringLiteral("SaveToFileToolButton"), QStringLiteral("Save To File"),
                                  saveToFilePopup_);
  sendPerHbciButton_ = addDropDown(QStringLiteral("SendPerHBCIToolButton"), QStringLiteral("Send Per HBCI"),
                                   sendPerHbciPopup_);
  bar->addSeparator();
  bar->addActions({printAction_, deleteAction_, historyAction_, templatesAction_});
  bar->addSeparator();
  bar->addActions({discountAction_, calculatorAction_});
  // A tool button added through addWidget does not follow the toolbar's button style by itself, so
  // the style is copied once the buttons exist.
  for (QToolButton* button : {newButton_, importButton_, saveToFileButton_, sendPerHbciButton_})
    button->setToolButtonStyle(bar->toolButtonStyle());
}

// Uses the same QAction objects as the toolbar, so one change of an action's state shows in both
// places. Sub menus have their menu as parent and go with it; the three top menus belong to the
// page and are kept in mainMenu_ for GetMainMenu.
void TTransactionMgr::buildMenus() {
  QMenu* data = makeMenu(QStringLiteral("DataMenu"), QStringLiteral("Data"), this);
  data->addActions({importEuStdAction_, importSepaAction_, importDtaAction_});
  data->addSeparator();
  QMenu* dtazv = makeMenu(QStringLiteral("DTAZVMenu"), QStringLiteral("DTAZV"), data);
  dtazv->addAction(newEuStdAction_);
  dtazv->addSeparator();
  dtazv->addActions({exportAction(TExportActionKind::SaveDtaZvFile), exportAction(TExportActionKind::SendDtaZvHbci),
                     exportAction(TExportActionKind::MailDtaZvFile)});
  data->addMenu(dtazv);
  QMenu* sepa = makeMenu(QStringLiteral("SEPAMenu"), QStringLiteral("SEPA"), data);
  sepa->addAction(newSepaAction_);
  sepa->addSeparator();
  sepa->addActions({exportAction(TExportActionKind::SaveSepaFile), exportAction(TExportActionKind::SendSepaHbci)});
  data->addMenu(sepa);
  QMenu* dta = makeMenu(QStringLiteral("DTAMenu"), QStringLiteral("DTA"), data);
  dta->addAction(newDtaAction_);
  dta->addSeparator();
  dta->addActions({exportAction(TExportActionKind::SaveDtaFile), exportAction(TExportActionKind::SendDtaHbci),
                   exportAction(TExportActionKind::MailDtaFile)});
  data->addMenu(dta);
  data->addSeparator();
  data->addAction(printAction_);

  QMenu* transaction = makeMenu(QStringLiteral("TransactionMenu"), QStringLiteral("Transaction"), this);
  transaction->addActions({templatesAction_, historyAction_});
  transaction->addSeparator();
  QMenu* newMenu = makeMenu(QStringLiteral("NewMenu"), QStringLiteral("New"), transaction);
  newMenu->addActions({newEuStdAction_, newSepaAction_, newDtaAction_});
  transaction->addMenu(newMenu);
  transaction->addActions({saveAction_, deleteAction_, deleteAllAction_});
  transaction->addSeparator();
  showListItem_ = new QAction(QStringLiteral("Show Transaction List"), transaction);
  showListItem_->setObjectName(QStringLiteral("ShowTransactionListItem"));
  showListItem_->setToolTip(QStringLiteral("Show all open transactions in the sidebar"));
  showListItem_->setStatusTip(showListItem_->toolTip());
  showListItem_->setCheckable(true);
  // Goes by the panel and not by the check mark, which Qt has already flipped when triggered
  // arrives; SetSidebarVisible sets the mark again to match. isHidden() asks about the panel
  // itself, whereas isVisible() would also be false while the whole page is not on screen.
  connect(showListItem_, &QAction::triggered, this, guarded([this] { SetSidebarVisible(ui->pnl_offene->isHidden()); }));
  transaction->addAction(showListItem_);

  QMenu* tools = makeMenu(QStringLiteral("ToolsMenu"), QStringLiteral("Tools"), this);
  tools->addActions({discountAction_, calculatorAction_});

  mainMenu_ = {data, transaction, tools};
}

void TTransactionMgr::fitRowsToFont() {
  TVantoListBox* list = ui->TransactionsList;
  // Rows have a fixed height that does not follow the font by itself, hence the second call from
  // changeEvent. A font 16 pixels high gives rows of 18.
  list->SetItemHeight(QFontMetrics(list->font()).height() + 2);
}

void TTransactionMgr::changeEvent(QEvent* pEvent) {
  TBaseFrame::changeEvent(pEvent);
  if (pEvent->type() == QEvent::FontChange) fitRowsToFont();
}

// ---------------------------------------------------------------- helpers

int TTransactionMgr::currentAccountId() const { return CurrentAccount().ID(); }

int TTransactionMgr::openCount(TTransactionType pKind) {
  return counts_.OpenCount(programConnection(), transaction_->traAccountID, pKind);
}

// A row's text ends in the ID of its order, read here as the number after the first equals sign:
// "Rent=42" gives 42. A row that does not exist, a text without an equals sign and a part that is
// no number all give pDefault, so callers choose a default that cannot be taken for the ID they
// look for.
int TTransactionMgr::rowId(int pRow, int pDefault) const {
  QListWidgetItem* item = ui->TransactionsList->item(pRow);
  if (!item) return pDefault;
  const QString line = item->text();
  const qsizetype equals = line.indexOf(QLatin1Char('='));
  bool number = false;
  const int id = (equals >= 0 ? line.mid(equals + 1) : QString()).trimmed().toInt(&number);
  return number ? id : pDefault;
}

void TTransactionMgr::drawListItem(TVantoListBox* pControl, int pIndex, QPainter* pCanvas, bool pSelected) {
  QListWidgetItem* item = pControl->item(pIndex);
  if (!item || !item->data(Qt::UserRole).toBool()) return;
  // Only the brush is changed. A valid row has returned above and keeps the brush it came with.
  pCanvas->setBrush(pSelected ? TTransactionRowDelegate::kSelectedRed : TTransactionRowDelegate::kRed);
}

// ---------------------------------------------------------------- page protocol

void TTransactionMgr::SetActionManager(ActionManager* pActionManager) {
  TBaseFrame::SetActionManager(pActionManager);
  // buildActions created the list with a null manager, as the page is built before it is attached;
  // from here on the list knows the real one.
  actions_->SetActionManager(pActionManager);
}

QList<QMenu*> TTransactionMgr::GetMainMenu() { return mainMenu_; }

// Brings the edited order to the screen. The frame is settled first, since loading one that is
// about to be replaced would be wasted; the toolbar and the action states follow because they
// depend on the order's kind and contents. Needed after each change to transaction_ that did not
// come from the entry frame.
void TTransactionMgr::LoadData() {
  EnsureFrameForKind(transaction_->traKind);
  if (entryFrame_) entryFrame_->Load(transaction_.get());
  UpdateToolbarActions();
  actions_->UpdateActions();
}

// The opposite direction of LoadData: from the controls into transaction_. Nothing is written to
// the database here; storeOrder and PromptForSave see to that.
void TTransactionMgr::SaveData() {
  if (entryFrame_) entryFrame_->Save();
}

bool TTransactionMgr::TakeEnteredData() {
  // If the frame does not accept the typed amount, nothing is taken over, and false tells the
  // caller to stop before it saves or replaces the order.
  if (entryFrame_ && !entryFrame_->AcceptTypedAmount()) return false;
  SaveData();
  return true;
}

void TTransactionMgr::ShowFrame() {
  // Undoes what HideFrame did when the page was left.
  actions_->SetSuspended(false);
  transaction_->Reload();
  if (transaction_->traAccountID != currentAccountId()) {
    // The account was changed on the accounts page.
    transaction_->New(false);
    transaction_->SetAccountID(currentAccountId());
  }
  SetSidebarVisible(GetGlobalOptions().Design()->ShowTransactionSidebar());
  LoadData();
  // listSource_ has to hold a value: two empty optionals compare equal, and a stamp that could not
  // be read would otherwise pass for an unchanged list. With equal sources only the selection is
  // set and the rows stay as they are.
  if (listSource_ && listSource_ == currentListSource())
    SelectCurrentInList();
  else
    RefreshTransactionList();
  if (entryFrame_) entryFrame_->ShowFrame();
}

// Names what the sidebar's content depends on, the account and the state of the database. When the
// stamp cannot be read the result is empty, which ShowFrame treats as a change, so in doubt the
// list is read again.
std::optional<TTransactionMgr::ListSource> TTransactionMgr::currentListSource() const {
  TVantoConnection* connection = programConnection();
  if (!connection || !connection->Connected()) return std::nullopt;
  try {
    return ListSource{transaction_->traAccountID, ReadDatabaseChangeStamp(connection)};
  } catch (const EDatabaseError&) {
    return std::nullopt;
  }
}

bool TTransactionMgr::HideFrame() {
  // A hidden sidebar keeps the width it had.
  if (!ui->pnl_offene->isHidden()) GetGlobalOptions().Design()->SetTransactionSidebarSize(ui->pnl_offene->width());
  // False keeps the user on the page, here because of the amount and below after Cancel in the
  // save question.
  if (!TakeEnteredData()) return false;
  const bool leave = transaction_->Modified() ? transaction_->PromptForSave() : true;
  // Suspended only when the page is really left; otherwise the page would stay on screen with
  // actions that no longer update.
  if (leave) actions_->SetSuspended(true);
  return leave;
}

void TTransactionMgr::PostData(const QString& pDataKind, const QString& pData) {
  if (pDataKind == cDataKindEC) {
    // Data that is no card ends here, before the edited order is touched.
    const TECCardInfo card(pData);
    if (!card.IsECCard()) return;
    // The card replaces the order: what was typed is offered for saving first.
    if (!TakeEnteredData()) return;
    // Read before the question: "No" discards the edited order, and with a
    // new one its kind.
    const TTransactionType kind = transaction_->traKind;
    const TExtendedTransactionType extendedType = transaction_->GetExtendedType();
    if (!transaction_->PromptForSave()) return;
    // The IBAN made from the card's bank and account number serves to look up an earlier order
    // with the same IBAN. If there is one and the user agrees, it becomes the pattern for the new
    // order; otherwise an empty order gets just the IBAN.
    const QString iban = GenerateIBAN(QStringLiteral("DE"), card.BankNo(), card.AccountNo(), QString());
    const int id = transaction_->GetIDforIBAN(iban);
    if (id > 0 && AskYes(kTextLoadFromSameIban)) {
      transaction_->NewFrom(id, false);
    } else {
      transaction_->New(false);
      transaction_->SetIBAN(iban);
    }
    // Set after New or NewFrom, which give the order new values: the account is the current one,
    // and the kind stays what it was before the card was read.
    transaction_->SetAccountID(currentAccountId());
    transaction_->traKind = kind;
    transaction_->SetExtendedType(extendedType);
    // A domestic order keeps its bank code apart from the IBAN.
    if (kind == traDTA) transaction_->SetBankNo(card.BankNo());
    // The filled order exists only in memory so far; the mark enables Save and makes the next
    // change of order ask about it.
    transaction_->SetModified(true);
    LoadData();
  } else if (pDataKind == cDataKindClipboard) {
    // The clipboard is posted at every activation: a text is taken once.
    if (pData == lastClipboardData_) return;
    // Noted before parsing, so that a text that names nothing is not parsed again at each
    // activation.
    lastClipboardData_ = pData;
    // What was typed stays where the text names nothing.
    if (!TakeEnteredData() || !transaction_->ParseDataString(pData)) return;
    transaction_->SetModified(true);
    LoadData();
  }
}

// ---------------------------------------------------------------- export host

bool TTransactionMgr::StoreEditedOrder() {
  // The question is not asked when the amount was refused. Either way false stops the export
  // before orders are chosen.
  return TakeEnteredData() && transaction_->PromptForSave();
}

void TTransactionMgr::RefreshAfterExport() {
  // The edited order may have been exported and so have left the list; the first one still open is
  // shown in its place.
  RefreshTransactionList();
  SelectFirstTransaction();
}

// ---------------------------------------------------------------- own operations

void TTransactionMgr::InitView() {
  RefreshTransactionList();
  SelectFirstTransaction();
  UpdateNewTransactionButton();
}

void TTransactionMgr::RefreshTransactionList() {
  // Taken before reading: a change meanwhile makes the list read again.
  const std::optional<ListSource> source = currentListSource();
  const QList<TTransactionData::TNameListEntry> entries = transaction_->GetNameListWithDirtyMarks();
  listSource_ = source;
  TVantoListBox* list = ui->TransactionsList;
  // Emptying and refilling the list must not look like a click, which would load another order in
  // the middle of the refresh.
  const QSignalBlocker blocker(list);
  list->setUpdatesEnabled(false);
  list->clear();
  QStringList lines;
  lines.reserve(entries.size());
  for (const TTransactionData::TNameListEntry& entry : entries) lines.append(entry.nameValue);
  // One insertion for all rows; the marks of the few invalid ones after it.
  list->addItems(lines);
  // Relies on entries and rows having the same index, which holds because the lines went into an
  // empty list in their order. A list that sorts its rows would mark the wrong ones.
  for (int row = 0; row < entries.size(); ++row)
    if (entries[row].dirty) list->item(row)->setData(Qt::UserRole, true);
  list->setUpdatesEnabled(true);
  // Clearing the list dropped the selection. It is found again by ID, as the row may have moved.
  SelectCurrentInList();
}

// Selects the row of the edited order without loading anything. A new order has no ID yet, and an
// order may be absent from the list; both leave the list without a selection, so no row pretends
// to be the one being edited.
void TTransactionMgr::SelectCurrentInList() {
  TVantoListBox* list = ui->TransactionsList;
  const int id = transaction_->ID();
  int found = -1;
  if (transaction_->HasID()) {
    for (int row = 0; row < list->count(); ++row) {
      if (rowId(row, 0) == id) {
        found = row;
        break;
      }
    }
  }
  const QSignalBlocker blocker(list);
  if (found >= 0) {
    list->setCurrentRow(found);
  } else {
    list->setCurrentRow(-1);
    list->clearSelection();
  }
  list->viewport()->update();
  // First, Previous, Next and Last are enabled by the current row, which may just have changed
  // without a signal.
  actions_->UpdateActions();
}

void TTransactionMgr::SelectFirstTransaction() {
  TVantoListBox* list = ui->TransactionsList;
  if (list->count() == 0) {
    // NewTransaction refreshes the list but does not come back here, so an empty list cannot lead
    // to a loop.
    NewTransaction(traSepa);
  } else {
    {
      const QSignalBlocker blocker(list);
      list->setCurrentRow(0);
    }
    // Replaces the edited order without a question, so callers must have dealt with its changes
    // before.
    transaction_->Load(rowId(0, 0));
  }
  LoadData();
}

void TTransactionMgr::NewTransaction(TTransactionType pKind) {
  // Read before New gives the order fresh values. Purpose lines are numbered from 1 and the array
  // from 0, hence i + 1 in both loops.
  QString lines[4];
  for (int i = 0; i < 4; ++i) lines[i] = transaction_->GetPurposeLine(i + 1);
  const Currency amount = transaction_->traAmount;
  const QDateTime executionDate = transaction_->traTransactionDate;

  transaction_->New(false);
  transaction_->SetAccountID(currentAccountId());
  transaction_->traKind = pKind;
  // entryFrame_ is still the frame of the previous order here. It has to be asked before LoadData,
  // which may replace it by a frame for another kind.
  if (entryFrame_ && entryFrame_->GetKeepData()) {
    for (int i = 0; i < 4; ++i) transaction_->SetPurposeLine(i + 1, lines[i]);
    transaction_->traAmount = amount;
    transaction_->traTransactionDate = executionDate;
  }
  LoadData();
  RefreshTransactionList();
}

void TTransactionMgr::UpdateNewTransactionButton() {
  // A stored value other than the two named ones makes the button offer a SEPA order.
  switch (GetGlobalOptions().LastNewTranasctionType()) {
    case traEuStd: newButton_->setDefaultAction(newEuStdAction_); break;
    case traDTA: newButton_->setDefaultAction(newDtaAction_); break;
    default: newButton_->setDefaultAction(newSepaAction_); break;
  }
  // The button keeps its drop-down menu whatever action it shows.
  newButton_->setMenu(newPopup_);
}

// Makes the import, save and send buttons offer the actions for the edited order's kind: a SEPA
// order puts the SEPA import, the SEPA file and the SEPA submission on them. A kind outside the
// three leaves the buttons as they are.
void TTransactionMgr::UpdateToolbarActions() {
  QAction* import = nullptr;
  QAction* saveToFile = nullptr;
  QAction* send = nullptr;
  switch (transaction_->traKind) {
    case traEuStd:
      import = importEuStdAction_;
      saveToFile = exportAction(TExportActionKind::SaveDtaZvFile);
      send = exportAction(TExportActionKind::SendDtaZvHbci);
      break;
    case traSepa:
      import = importSepaAction_;
      saveToFile = exportAction(TExportActionKind::SaveSepaFile);
      send = exportAction(TExportActionKind::SendSepaHbci);
      break;
    case traDTA:
      import = importDtaAction_;
      saveToFile = exportAction(TExportActionKind::SaveDtaFile);
      send = exportAction(TExportActionKind::SendDtaHbci);
      break;
    default: return;
  }
  const std::pair<QToolButton*, QAction*> buttons[] = {
      {importButton_, import}, {saveToFileButton_, saveToFile}, {sendPerHbciButton_, send}};
  for (const auto& [button, action] : buttons) {
    if (button->defaultAction() == action) continue;
    // Read before the action changes and set again afterwards, so that the drop-down stays the
    // same whatever the new default action brings along.
    QMenu* menu = button->menu();
    button->setDefaultAction(action);
    button->setMenu(menu);
  }
}

// traUnknown stands for the kind of the edited order, and for SEPA if that is unknown as well. A
// frame that already fits is kept; a new one is built only for another kind, or at the first call,
// when the cast of the null pointer gives null.
void TTransactionMgr::EnsureFrameForKind(TTransactionType pKind) {
  TTransactionType kind = pKind;
  if (kind == traUnknown) kind = transaction_->traKind;
  if (kind == traUnknown) kind = traSepa;
  switch (kind) {
    case traEuStd:
      if (!qobject_cast<TDtAusZv*>(entryFrame_)) SetCurrentFrame(new TDtAusZv(ui->MainPanel));
      break;
    case traSepa:
      if (!qobject_cast<TSepaTransactionFrame*>(entryFrame_)) SetCurrentFrame(new TSepaTransactionFrame(ui->MainPanel));
      break;
    case traDTA:
      if (!qobject_cast<TDTAOrder*>(entryFrame_)) SetCurrentFrame(new TDTAOrder(ui->MainPanel));
      break;
    default: break;
  }
}

// Takes ownership of pFrame. The old frame is deleted without a call to its Save, so what was
// typed must be in transaction_ before the kind changes, and nobody else may keep a pointer to the
// frame.
void TTransactionMgr::SetCurrentFrame(TBaseTransactionFrame* pFrame) {
  delete entryFrame_;
  entryFrame_ = pFrame;
  if (!pFrame) return;
  pFrame->OnTransactionReplaced = guarded([this](QObject*) { SaveAndRefresh(); });
  pFrame->OnDataChanged = guarded([this](QObject*) { MarkTransactionModified(); });
  pFrame->setParent(ui->MainPanel);
  ui->lay_MainPanel->addWidget(pFrame);
  pFrame->show();
}

void TTransactionMgr::MarkTransactionModified() {
  transaction_->SetModified(true);
  // Before the page is attached there is no manager to ask, so the page's own list is updated
  // directly.
  if (ActionManager* manager = GetActionManager())
    manager->RequestUpdate();
  else
    actions_->UpdateActions();
}

void TTransactionMgr::SaveAndRefresh() {
  SaveData();
  // No refresh is needed after false: for discarded changes showStoredOrder has already done it,
  // and after Cancel nothing has changed.
  if (storeOrder()) RefreshTransactionList();
}

// True only if the order was saved. Discarded changes bring the stored order back to the screen,
// while Cancel leaves order and controls as they are so that the user can go on editing.
bool TTransactionMgr::storeOrder() {
  switch (transaction_->SaveOrAsk()) {
    case TTransactionData::TSaveOutcome::Saved: showSavedValidity(this, *transaction_); return true;
    case TTransactionData::TSaveOutcome::Discarded: showStoredOrder(); return false;
    case TTransactionData::TSaveOutcome::Cancelled: return false;
  }
  return false;
}

void TTransactionMgr::showStoredOrder() {
  // The order is still stored and still open, so it belongs in the sidebar and stays the edited
  // one.
  if (transaction_->HasID() && transaction_->traOpenProcess) {
    EnsureFrameForKind(traUnknown);
    LoadData();
    RefreshTransactionList();
    return;
  }
  // Gone, or in a payment file by now: no order of the sidebar.
  if (!transaction_->HasID()) transaction_->SetAccountID(currentAccountId());
  // The list is read through transaction_, so its account has to be set by now.
  RefreshTransactionList();
  SelectFirstTransaction();
}

void TTransactionMgr::SetSidebarVisible(bool pVisible) {
  TDesignOptions* design = GetGlobalOptions().Design();
  // The stored width, but at least the panel's minimum: a minimum of 150 and a stored 90 give 150,
  // and a splitter 800 wide leaves 650 for the entry panel. The second qMax below keeps that rest
  // from going negative while the splitter is still narrower than the sidebar.
  const int width = qMax(ui->pnl_offene->minimumWidth(), design->TransactionSidebarSize());
  const int total = ui->ListSplitter->width();
  ui->pnl_offene->setVisible(pVisible);
  if (pVisible) ui->ListSplitter->setSizes({width, qMax(0, total - width)});
  showListItem_->setChecked(pVisible);
  design->SetShowTransactionSidebar(pVisible);
}

// ---------------------------------------------------------------- the actions

void TTransactionMgr::NewTransactionActionExecute(TTransactionType pKind) {
  // NewTransaction itself asks nothing, so what was typed has to be taken over and settled first.
  if (!TakeEnteredData() || !transaction_->PromptForSave()) return;
  NewTransaction(pKind);
  // Reached only once the order was made, so an attempt the user cancelled does not change what
  // the New button offers.
  GetGlobalOptions().SetLastNewTranasctionType(pKind);
  UpdateNewTransactionButton();
}

void TTransactionMgr::SaveCurrentTransaction() {
  if (!TakeEnteredData() || !storeOrder()) return;
  LoadData();
  RefreshTransactionList();
}

void TTransactionMgr::DeleteCurrentTransaction() {
  try {
    if (!transaction_->PromptForDelete()) return;
  } catch (const EStaleRecord&) {
    // Another window or program changed the order since it was shown here:
    // nothing was deleted. The user learns why and sees what is stored now.
    const QString why = transaction_->ChangedMeanwhileText();
    transaction_->Reload();
    // If the order still exists after Reload, the text adds that it was not deleted; if it is
    // gone, the reason alone is shown.
    ShowMessageOrLog(transaction_->HasID() ? why + QStringLiteral("\r\n\r\n") + kTextOrderNotDeleted : why, mtWarning,
                     {mbOK});
    showStoredOrder();
    return;
  }
  // Set again after the deletion, because the list below is read for the account of transaction_.
  transaction_->SetAccountID(currentAccountId());
  RefreshTransactionList();
  SelectFirstTransaction();
}

void TTransactionMgr::DeleteAllOpenTransactions() {
  // Only Yes deletes: Escape and the close button answer No.
  if (!AskYes(kTextDeleteAllOpenTransactions)) return;
  transaction_->DeleteAllTransactions(traUnknown, true);
  RefreshTransactionList();
  SelectFirstTransaction();
}

void TTransactionMgr::MoveInList(int pRow) {
  TVantoListBox* list = ui->TransactionsList;
  // An action can still be enabled from the last update pass although the list has changed since;
  // a row outside the list is then ignored.
  if (pRow < 0 || pRow >= list->count()) return;
  {
    // The row changes silently and the click handler is called once below, so the buttons take the
    // same path as the mouse, save question included.
    const QSignalBlocker blocker(list);
    list->setCurrentRow(pRow);
  }
  TransactionsListClick();
}

void TTransactionMgr::TransactionsListClick() {
  // Putting the selection back after Cancel is no click of its own.
  if (inListClick_) return;
  inListClick_ = true;
  const auto done = qScopeGuard([this] { inListClick_ = false; });
  TVantoListBox* list = ui->TransactionsList;
  // Read now, because saving may clear it, and the decision to refresh the list at the end depends
  // on it.
  const bool modified = transaction_->Modified();
  const int row = list->currentRow();
  const int id = row >= 0 ? rowId(row, -1) : -1;
  // A click on the order already shown must not load it again, as that would lose what was typed.
  if (id == transaction_->ID()) return;
  if (modified && !TakeEnteredData()) {
    // The click has already moved the selection; it goes back to the order that is still being
    // edited.
    SelectCurrentInList();
    return;
  }
  if (transaction_->PromptForSave()) {
    if (row >= 0) {
      // Shown only while loading, after the save question has been answered.
      const auto wait = hourglass();
      transaction_->Load(id);
      EnsureFrameForKind(traUnknown);
      LoadData();
    }
    // A saved order shows its new name and amount in the list.
    if (modified) RefreshTransactionList();
  } else {
    SelectCurrentInList();
  }
  actions_->UpdateActions();
}

void TTransactionMgr::TemplateDialog() {
  TTransactionTemplatesForm form(this);
  form.LoadData(transaction_.get());
  if (controls::RunModal(form) == mrCancel) return;
  const int templateId = form.GetTemplate().ID();
  if (!TakeEnteredData()) return;
  // Before the question, as "No" on a new order discards its kind too.
  const TTransactionType kind = transaction_->traKind;
  if (!transaction_->PromptForSave()) return;
  // Makes a new order from the template. The current account and the kind of the order edited
  // before are then set over what the template brought.
  transaction_->NewFrom(templateId, false);
  transaction_->SetAccountID(currentAccountId());
  transaction_->traKind = kind;
  transaction_->SetModified(true);
  LoadData();
}

void TTransactionMgr::DiscountCalc() {
  // The typed amount has to be in transaction_ before the form is given it.
  if (!TakeEnteredData()) return;
  TDiscountForm form(this);
  form.SetAmount(transaction_->traAmount);
  form.SetCurrency(transaction_->traCurrency);
  if (controls::RunModal(form) == mrOk) {
    transaction_->traAmount = form.GetNetAmount();
    int line = 4;
    for (int n = 1; n <= 3; ++n) {
      if (transaction_->GetPurposeLine(n).isEmpty()) {
        line = n;
        break;
      }
    }
    transaction_->SetPurposeLine(line, form.GetDiscountText());
    // The new amount and line are the user's change like any typed one.
    transaction_->SetModified(true);
  }
  LoadData();
}

void TTransactionMgr::ShowTransactionHistory() {
  if (!TakeEnteredData() || !transaction_->PromptForSave()) return;
  {
    TTransactionHistoryForm form(this);
    form.SetConnection(GetPrimaryDatabase().GetConnection());
    form.LoadAccountTransactions(transaction_->traAccountID);
    controls::RunModal(form);
  }
  // The dialog can open orders again.
  RefreshTransactionList();
}

void TTransactionMgr::PrintTransactionList() {
  QString selected;
  {
    TListSelectionDlg dialog(this);
    dialog.Load(transaction_->GetProcessedTransactionDates(traUnknown));
    if (controls::RunModal(dialog) != mrOk) return;
    selected = dialog.GetSelected();
  }
  // The entries are the dates as GetProcessedTransactionDates writes them;
  // "All Open Transactions", and no entry chosen at all, stand for the open
  // orders.
  QDate day;
  if (!selected.isEmpty() && selected != kTextAllOpenTransactions) {
    const QLocale locale;
    day = locale.toDate(selected, ProcessedDateFormat(locale));
    // An invalid day stands for the open orders in the query below, so an entry that cannot be
    // read as a date must end here; otherwise the wrong list would be printed.
    if (!day.isValid()) return;
  }
  const auto wait = hourglass();
  std::unique_ptr<TVantoDataSet> orders = transaction_->GetProcessedTransactionsByDate(day);
  std::unique_ptr<TVantoDataSet> account = transaction_->GetAccount().GetDataSet();
  // A printer that fails is the user's to fix: a warning, never a crash report.
  try {
    GetGlobalOptions().ReportOptions()->PrintReport(TPrintReportOptions::ptTransactionList, *account, *orders,
                                                    GetGlobalOptions().SepaOptions()->GetExpandedPath());
  } catch (const report::EReportError& e) {
    ShowMessageOrLog(e.Message(), mtWarning, {mbOK});
  }
}

void TTransactionMgr::ImportTransactions(TTransactionType pKind) {
  if (!TakeEnteredData()) return;
  const TImportResult result = transaction_->ImportDialog(pKind, QString(), false);
  // Done whatever the import returned, so list and entry frame show the present state before the
  // summary box opens.
  RefreshTransactionList();
  LoadData();
  if (result == TImportResult::Done)
    ShowMessageOrLog(transaction_->LastImportSummary().Text(), mtInformation, {mbOK});
}

// A flow object lives for one action only. The page is its host: it stores the edited order before
// the export, refreshes the sidebar after it and is asked for the parent of the dialogs.
void TTransactionMgr::RunExportAction(TExportActionKind pKind) { TTransactionExportFlow(*this).Run(pKind); }
