/*
 * Lets the user change a report template held in memory, with a tree of its bands and items, a
 * property page for the selected node and a picture of the first page. EditReportTemplate drives
 * it: it copies the template to a temporary folder, runs the dialog on the copy and writes the
 * user's template only if the copy was saved. Tree nodes hold indices into template_, so adding,
 * deleting or moving an item rebuilds the tree, while a property edit changes the item in place;
 * both redraw the preview. loading_ keeps the program's own filling of controls from being taken
 * for edits.
 */
#include "app/dialogs/ReportTemplateEditor.h"

#include "common/controls/ModalRunner.h"
#include "common/files/PathDelimiters.h"
#include "common/shell/Nuvex.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoUtils.h"
#include "core/database/DbConnection.h"
#include "core/report/ReportComposer.h"
#include "core/report/ReportEngine.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/PrintService.h"
#include "platform/WinError.h"
#include "ui_ReportTemplateEditor.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTreeWidgetItem>

#include <cmath>

using report::EReportError;
using report::TReportBand;
using report::TReportBandKind;
using report::TReportEngine;
using report::TReportLine;
using report::TReportRows;
using report::TReportTemplate;
using report::TReportText;
using report::TReportTextPart;

namespace {

// These names are the keys of both Rows and Fields in the preview data, the entries of the data
// set list and the dataSet of an added field, so they have to agree everywhere.
const QString kAccountData = QLatin1String(TReportEngine::kAccountData);
const QString kTransactionData = QLatin1String(TReportEngine::kTransactionData);
const QString kTextSaveChanges = QStringLiteral("The template has been changed. Save the changes?");
const QString kTextCannotSave = QStringLiteral("The template cannot be saved:\r\n%1");
// 100 / 0.0254 m gives 3937. refreshPreview works out the pixel size with the same 100 dots per
// inch, so the two must change together.
constexpr int kPreviewDotsPerMetre = 3937;  // 100 dots per inch
// The roles store in column 0 of a tree node what it stands for: its kind, its band and its place
// in that band's texts or lines. -1 means that the number doesn't apply.
constexpr int kRoleKind = Qt::UserRole;
constexpr int kRoleBand = Qt::UserRole + 1;
constexpr int kRoleIndex = Qt::UserRole + 2;

// Binds the values to the question marks in order. When the query fails, fields stays as passed in
// and no rows come back; when it succeeds without rows, fields still gets the column names.
// FromDatabase relies on that difference.
TReportRows rowsOf(TVantoConnection* connection, const QString& sql, const QVariantList& values, QStringList& fields) {
  QSqlQuery query(connection->Database());
  query.prepare(sql);
  for (const QVariant& v : values) query.addBindValue(v);
  std::vector<std::vector<QVariant>> rows;
  if (query.exec()) {
    const QSqlRecord record = query.record();
    fields.clear();
    for (int i = 0; i < record.count(); ++i) fields.append(record.fieldName(i));
    while (query.next()) {
      std::vector<QVariant> row;
      for (int i = 0; i < record.count(); ++i) row.push_back(query.value(i));
      rows.push_back(std::move(row));
    }
  }
  return TReportRows(fields, std::move(rows));
}

// Rows that show what a field looks like when the database has none.
TReportRows sampleRows(const QStringList& fields, int count) {
  std::vector<std::vector<QVariant>> rows;
  for (int r = 0; r < count; ++r) {
    std::vector<QVariant> row;
    for (const QString& field : fields) {
      // The order of the tests decides: exact names first, then endings, then the name itself
      // without its three-letter prefix. With three rows traAmount gives 125.5, 251 and 376.5,
      // traID gives 1, 2 and 3, and traPurpose1 gives "Purpose1", "Purpose1 2" and "Purpose1 3".
      if (field == u"traAmount")
        row.emplace_back(125.5 * (r + 1));
      else if (field == u"traCurrency" || field == u"accCurrency")
        row.emplace_back(QStringLiteral("EUR"));
      else if (field.endsWith(u"IBAN"))
        row.emplace_back(QStringLiteral("DE89370400440532013000"));
      else if (field.endsWith(u"BIC"))
        row.emplace_back(QStringLiteral("COBADEFFXXX"));
      else if (field.endsWith(u"ID"))
        row.emplace_back(r + 1);
      else
        row.emplace_back(r > 0 ? QStringLiteral("%1 %2").arg(field.mid(3)).arg(r + 1) : field.mid(3));
    }
    rows.push_back(std::move(row));
  }
  return TReportRows(fields, std::move(rows));
}

QString itemLabel(const TReportText& text) { return QStringLiteral("Text: ") + text.Source(); }

// A line from (0, 0) to (50, 0) reads "Line: 0,0 - 50,0".
QString lineLabel(const TReportLine& line) {
  return QStringLiteral("Line: %1,%2 - %3,%4")
      .arg(line.fromMm.x())
      .arg(line.fromMm.y())
      .arg(line.toMm.x())
      .arg(line.toMm.y());
}

QString bandLabel(const TReportBand& band) {
  const QString name = report::BandKindName(band.kind);
  return band.dataSet.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, band.dataSet);
}

}  // namespace

// ---------------------------------------------------------------- preview data

TReportPreviewData TReportPreviewData::FromDatabase(TDatabase& pDatabase, int pAccountID) {
  TReportPreviewData data;
  QStringList accountFields;
  QStringList transactionFields;
  TReportRows accounts;
  TReportRows transactions;
  // With a closed database both row sets and both field lists stay empty, and the fallbacks below
  // supply everything.
  if (pDatabase.IsOpen()) {
    TVantoConnection* connection = pDatabase.GetConnection();
    accounts = rowsOf(connection, QStringLiteral("SELECT * FROM Accounts WHERE accID = ?"), {pAccountID},
                      accountFields);
    transactions = rowsOf(connection,
                          QStringLiteral("SELECT * FROM Transactions WHERE traAccountID = ? AND traOpenProcess = 1 "
                                         "ORDER BY traID LIMIT 20"),
                          {pAccountID}, transactionFields);
    report::ShowOrdersAsListed(transactions);
  }
  // A list is empty here only if its query failed or never ran; an empty table still delivers its
  // real columns. The names must be settled before sampleRows, which makes one value for each of
  // them.
  if (accountFields.isEmpty()) {
    accountFields = {QStringLiteral("accID"),         QStringLiteral("accName"),    QStringLiteral("accClientName1"),
                     QStringLiteral("accClientName2"), QStringLiteral("accBankName"), QStringLiteral("accIBAN"),
                     QStringLiteral("accBIC"),         QStringLiteral("accCurrency")};
  }
  if (transactionFields.isEmpty()) {
    transactionFields = {QStringLiteral("traID"),       QStringLiteral("traRecipientName1"),
                         QStringLiteral("traIBAN"),     QStringLiteral("traBIC"),
                         QStringLiteral("traAmount"),   QStringLiteral("traCurrency"),
                         QStringLiteral("traPurpose1"), QStringLiteral("traPurpose2")};
  }
  // Without an account or without open orders the preview shows sample rows
  // in their place.
  if (accounts.Count() == 0) accounts = sampleRows(accountFields, 1);
  // Decided separately for each data set, so a real account can appear together with three sample
  // orders.
  if (transactions.Count() == 0) transactions = sampleRows(transactionFields, 3);
  data.Rows.emplace(kAccountData, accounts);
  data.Rows.emplace(kTransactionData, transactions);
  data.Fields.emplace(kAccountData, accountFields);
  data.Fields.emplace(kTransactionData, transactionFields);
  return data;
}

// ---------------------------------------------------------------- editor

TReportTemplateEditor::TReportTemplateEditor(const QString& pTemplatePath, TReportPreviewData pPreviewData,
                                             QWidget* pParent)
    : TVantoForm(pParent), ui_(std::make_unique<Ui::TReportTemplateEditor>()), path_(pTemplatePath),
      template_(TReportTemplate::LoadFromFile(pTemplatePath)), previewData_(std::move(pPreviewData)) {
  // The initialiser list has already loaded the template, so the controls below can be filled from
  // template_ and previewData_.
  ui_->setupUi(this);
  SetBorderStyle(bsSizeable);
  ui_->EditorSplitter->setStretchFactor(1, 1);
  ui_->EditorSplitter->setSizes({360, 740});
  ui_->TextFont->addItem(QString());  // the page's font
  ui_->TextFont->addItems(QFontDatabase::families());
  for (const auto& [dataSet, fields] : previewData_.Fields) ui_->FieldDataSet->addItem(dataSet);
  ui_->FieldDataSet->setCurrentText(kTransactionData);
  // Called directly because the data set list isn't connected yet. The lists are filled before the
  // connections on purpose: adding fonts changes the current text and would otherwise count as an
  // edit.
  fillFieldNames();

  connect(ui_->FieldDataSet, &QComboBox::currentTextChanged, this, [this] { fillFieldNames(); });
  connect(ui_->TemplateTree, &QTreeWidget::currentItemChanged, this, guarded([this] { showProperties(); }));
  connect(ui_->AddText, &QPushButton::clicked, this, guarded([this] { AddText(); }));
  connect(ui_->AddField, &QPushButton::clicked, this, guarded([this] { AddField(); }));
  connect(ui_->AddLine, &QPushButton::clicked, this, guarded([this] { AddLine(); }));
  connect(ui_->DeleteItem, &QPushButton::clicked, this, guarded([this] { DeleteItem(); }));
  connect(ui_->MoveUp, &QPushButton::clicked, this, guarded([this] { MoveItem(-1); }));
  connect(ui_->MoveDown, &QPushButton::clicked, this, guarded([this] { MoveItem(1); }));
  connect(ui_->SaveButton, &QPushButton::clicked, this, guarded([this] { Save(); }));
  connect(ui_->CloseButton, &QPushButton::clicked, this, [this] { reject(); });

  // Takes in the spin boxes of all property pages, so one added to the form is connected without
  // further code. valueChanged also fires on setValue, which is why propertiesChanged tests
  // loading_.
  for (QDoubleSpinBox* spin : findChildren<QDoubleSpinBox*>()) {
    connect(spin, &QDoubleSpinBox::valueChanged, this, guarded([this] { propertiesChanged(); }));
  }
  // textEdited, clicked and activated come from user input and not from setText, setChecked or
  // setCurrentIndex. The font list's currentTextChanged does fire for both and depends on
  // loading_.
  connect(ui_->TextContent, &QLineEdit::textEdited, this, guarded([this] { propertiesChanged(); }));
  connect(ui_->TextFont, &QComboBox::currentTextChanged, this, guarded([this] { propertiesChanged(); }));
  connect(ui_->TextBold, &QCheckBox::clicked, this, guarded([this] { propertiesChanged(); }));
  connect(ui_->TextAlignment, &QComboBox::activated, this, guarded([this] { propertiesChanged(); }));

  rebuildTree({});
  refreshPreview();
}

TReportTemplateEditor::~TReportTemplateEditor() = default;

// A data set without an entry in Fields leaves the list empty, and AddField then does nothing.
void TReportTemplateEditor::fillFieldNames() {
  ui_->FieldName->clear();
  const auto fields = previewData_.Fields.find(ui_->FieldDataSet->currentText());
  if (fields != previewData_.Fields.end()) ui_->FieldName->addItems(fields->second);
}

void TReportTemplateEditor::rebuildTree(const Selection& pSelect) {
  // Clearing and filling the tree can change its current item. The flag makes showProperties
  // return at once, so it doesn't read the selection of a half-built tree.
  loading_ = true;
  QTreeWidget* tree = ui_->TemplateTree;
  tree->clear();
  const auto makeItem = [](QTreeWidgetItem* parent, const QString& text, ItemKind kind, int band, int index) {
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setData(0, kRoleKind, int(kind));
    item->setData(0, kRoleBand, band);
    item->setData(0, kRoleIndex, index);
    return item;
  };
  auto* page = new QTreeWidgetItem(tree, {QStringLiteral("Page")});
  page->setData(0, kRoleKind, int(ItemKind::Page));
  page->setData(0, kRoleBand, -1);
  page->setData(0, kRoleIndex, -1);
  // The page node stays current if no band or item matches pSelect.
  QTreeWidgetItem* current = page;
  for (int b = 0; b < int(template_.bands.size()); ++b) {
    const TReportBand& band = template_.bands[size_t(b)];
    QTreeWidgetItem* bandItem = makeItem(page, bandLabel(band), ItemKind::Band, b, -1);
    if (pSelect.band == b && pSelect.kind == ItemKind::Band) current = bandItem;
    for (int t = 0; t < int(band.texts.size()); ++t) {
      QTreeWidgetItem* item = makeItem(bandItem, itemLabel(band.texts[size_t(t)]), ItemKind::Text, b, t);
      if (pSelect.band == b && pSelect.kind == ItemKind::Text && pSelect.index == t) current = item;
    }
    for (int l = 0; l < int(band.lines.size()); ++l) {
      QTreeWidgetItem* item = makeItem(bandItem, lineLabel(band.lines[size_t(l)]), ItemKind::Line, b, l);
      if (pSelect.band == b && pSelect.kind == ItemKind::Line && pSelect.index == l) current = item;
    }
  }
  tree->expandAll();
  // Cleared before setCurrentItem, so the selection made here counts like one made by the user.
  loading_ = false;
  tree->setCurrentItem(current);
  // setCurrentItem signals nothing if the item is current already, so the property page is filled
  // explicitly. A second fill does no harm.
  showProperties();
}

// Without a current node the result is a default Selection. Band and index come from the node as
// stored, so they fit template_ only as long as each change in the number or order of items is
// followed by rebuildTree.
TReportTemplateEditor::Selection TReportTemplateEditor::selection() const {
  Selection s;
  if (const QTreeWidgetItem* item = ui_->TemplateTree->currentItem()) {
    s.kind = ItemKind(item->data(0, kRoleKind).toInt());
    s.band = item->data(0, kRoleBand).toInt();
    s.index = item->data(0, kRoleIndex).toInt();
  }
  return s;
}

void TReportTemplateEditor::Select(int pBand, bool pIsLine, int pIndex) {
  Selection s;
  s.band = pBand;
  s.index = pIndex;
  // A negative band means the page, and a negative index means the band itself; pIsLine counts
  // only when both are zero or more. Select(1, false, -1) picks the second band, Select(1, true,
  // 0) its first line.
  s.kind = pBand < 0 ? ItemKind::Page : pIndex < 0 ? ItemKind::Band : pIsLine ? ItemKind::Line : ItemKind::Text;
  rebuildTree(s);
}

// Null unless a text is selected. The pointer leads into the band's vector, so it mustn't be kept
// past a call that adds or removes texts or bands.
TReportText* TReportTemplateEditor::selectedText() {
  const Selection s = selection();
  if (s.kind != ItemKind::Text) return nullptr;
  return &template_.bands[size_t(s.band)].texts[size_t(s.index)];
}

// Null unless a line is selected; the pointer is as short-lived as that of selectedText.
TReportLine* TReportTemplateEditor::selectedLine() {
  const Selection s = selection();
  if (s.kind != ItemKind::Line) return nullptr;
  return &template_.bands[size_t(s.band)].lines[size_t(s.index)];
}

void TReportTemplateEditor::showProperties() {
  if (loading_) return;
  // Each setValue below can fire valueChanged. Without the flag the first one would make
  // propertiesChanged copy the controls not yet filled, still showing the former item, into the
  // newly selected one.
  loading_ = true;
  const Selection s = selection();
  Ui::TReportTemplateEditor& ui = *ui_;
  switch (s.kind) {
    case ItemKind::Page:
      ui.PropertyPages->setCurrentWidget(ui.PropertiesPage);
      ui.PageWidth->setValue(template_.pageSizeMm.width());
      ui.PageHeight->setValue(template_.pageSizeMm.height());
      ui.MarginLeft->setValue(template_.marginsMm.left());
      ui.MarginTop->setValue(template_.marginsMm.top());
      ui.MarginRight->setValue(template_.marginsMm.right());
      ui.MarginBottom->setValue(template_.marginsMm.bottom());
      break;
    case ItemKind::Band:
      ui.PropertyPages->setCurrentWidget(ui.PropertiesBand);
      ui.BandHeight->setValue(template_.bands[size_t(s.band)].heightMm);
      break;
    case ItemKind::Text: {
      const TReportText& text = *selectedText();
      ui.PropertyPages->setCurrentWidget(ui.PropertiesText);
      ui.TextContent->setText(text.Source());
      ui.TextLeft->setValue(text.topLeftMm.x());
      ui.TextTop->setValue(text.topLeftMm.y());
      ui.TextWidth->setValue(text.widthMm);
      ui.TextHeight->setValue(text.heightMm);
      ui.TextFont->setCurrentText(text.fontFamily);
      ui.TextSize->setValue(text.fontSizePt);
      ui.TextBold->setChecked(text.bold);
      // Index 0 is left, 1 centre and 2 right; propertiesChanged turns them back in the same
      // order. Any other alignment shows as left.
      ui.TextAlignment->setCurrentIndex(text.alignment == Qt::AlignHCenter ? 1
                                        : text.alignment == Qt::AlignRight ? 2
                                                                           : 0);
      break;
    }
    case ItemKind::Line: {
      const TReportLine& line = *selectedLine();
      ui.PropertyPages->setCurrentWidget(ui.PropertiesLine);
      ui.LineX1->setValue(line.fromMm.x());
      ui.LineY1->setValue(line.fromMm.y());
      ui.LineX2->setValue(line.toMm.x());
      ui.LineY2->setValue(line.toMm.y());
      // A line without a width of its own shows the template's width. The first edit of such a
      // line stores the shown width in it, so it no longer follows the template.
      ui.LineWidth->setValue(line.widthMm > 0 ? line.widthMm : template_.lineWidthMm);
      break;
    }
  }
  // The page and the bands can't be deleted or moved, only the texts and lines in them.
  const bool item = s.kind == ItemKind::Text || s.kind == ItemKind::Line;
  ui.DeleteItem->setEnabled(item);
  ui.MoveUp->setEnabled(item);
  ui.MoveDown->setEnabled(item);
  loading_ = false;
}

// Copies all controls of the current property page, not just the changed one, into the selected
// element. Only the node's label is renewed: a rebuild would select again and refill the edit the
// user is typing in.
void TReportTemplateEditor::propertiesChanged() {
  if (loading_) return;
  const Selection s = selection();
  Ui::TReportTemplateEditor& ui = *ui_;
  QTreeWidgetItem* item = ui.TemplateTree->currentItem();
  switch (s.kind) {
    case ItemKind::Page:
      template_.pageSizeMm = QSizeF(ui.PageWidth->value(), ui.PageHeight->value());
      template_.marginsMm =
          QMarginsF(ui.MarginLeft->value(), ui.MarginTop->value(), ui.MarginRight->value(), ui.MarginBottom->value());
      break;
    case ItemKind::Band: template_.bands[size_t(s.band)].heightMm = ui.BandHeight->value(); break;
    case ItemKind::Text: {
      TReportText& text = *selectedText();
      // Parsed before anything else is assigned, so a failure leaves the whole element as it was.
      // The early return also skips modified_ and the preview; while the text can't be read,
      // changes to position or font aren't taken over either.
      try {
        text.parts = TReportText::ParseSource(ui.TextContent->text(), path_);
      } catch (const EReportError& e) {
        // The text stays as it was until it reads as a template text again.
        ui.StatusText->setText(e.Message());
        return;
      }
      text.topLeftMm = QPointF(ui.TextLeft->value(), ui.TextTop->value());
      text.widthMm = ui.TextWidth->value();
      text.heightMm = ui.TextHeight->value();
      text.fontFamily = ui.TextFont->currentText();
      // Keeps the font size at 1 pt or more: 0 becomes 1.
      text.fontSizePt = std::max(1.0, ui.TextSize->value());
      text.bold = ui.TextBold->isChecked();
      const int align = ui.TextAlignment->currentIndex();
      text.alignment = align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
      item->setText(0, itemLabel(text));
      break;
    }
    case ItemKind::Line: {
      TReportLine& line = *selectedLine();
      line.fromMm = QPointF(ui.LineX1->value(), ui.LineY1->value());
      line.toMm = QPointF(ui.LineX2->value(), ui.LineY2->value());
      line.widthMm = ui.LineWidth->value();
      item->setText(0, lineLabel(line));
      break;
    }
  }
  modified_ = true;
  refreshPreview();
}

// The common end of adding, deleting and moving. template_ must be changed already, and pSelect
// must name an element by its new index, because the tree is built again from template_.
void TReportTemplateEditor::changed(const Selection& pSelect) {
  modified_ = true;
  rebuildTree(pSelect);
  refreshPreview();
}

// A selected text or line gives its band. With the page selected the first band is taken, and -1
// comes back only for a template without bands.
int TReportTemplateEditor::targetBand() const {
  const Selection s = selection();
  if (s.band >= 0) return s.band;
  return template_.bands.empty() ? -1 : 0;
}

void TReportTemplateEditor::AddText() {
  const int band = targetBand();
  if (band < 0) return;
  TReportText text;
  text.parts = TReportText::ParseSource(QStringLiteral("Text"), path_);
  auto& texts = template_.bands[size_t(band)].texts;
  texts.push_back(text);
  // The new text was appended, so its index is the size less one: with three texts before, it is
  // 3.
  changed({ItemKind::Text, band, int(texts.size()) - 1});
}

void TReportTemplateEditor::AddField() {
  const int band = targetBand();
  const QString dataSet = ui_->FieldDataSet->currentText();
  const QString field = ui_->FieldName->currentText();
  // Leaves the template unchanged when there is no band to add to or either list has nothing
  // chosen.
  if (band < 0 || dataSet.isEmpty() || field.isEmpty()) return;
  TReportText text;
  TReportTextPart part;
  // Built as a part directly, without going through ParseSource as typed text does. This makes one
  // part that names the data set and the field.
  part.kind = TReportTextPart::Kind::Field;
  part.dataSet = dataSet;
  part.field = field;
  text.parts.push_back(part);
  text.widthMm = 40;
  auto& texts = template_.bands[size_t(band)].texts;
  texts.push_back(text);
  changed({ItemKind::Text, band, int(texts.size()) - 1});
}

void TReportTemplateEditor::AddLine() {
  const int band = targetBand();
  if (band < 0) return;
  TReportLine line;
  // Puts the end point 50 mm along and at height 0, so the new line has a length that can be seen
  // in the preview.
  line.toMm = QPointF(50, 0);
  auto& lines = template_.bands[size_t(band)].lines;
  lines.push_back(line);
  changed({ItemKind::Line, band, int(lines.size()) - 1});
}

void TReportTemplateEditor::DeleteItem() {
  const Selection s = selection();
  TReportBand& band = template_.bands[size_t(std::max(0, s.band))];
  if (s.kind == ItemKind::Text)
    band.texts.erase(band.texts.begin() + s.index);
  else if (s.kind == ItemKind::Line)
    band.lines.erase(band.lines.begin() + s.index);
  else
    return;
  // The band is selected because later items have moved up by one: after text 1 of three is
  // deleted, the former text 2 is text 1, and the old index would name another item.
  changed({ItemKind::Band, s.band, -1});
}

// Swaps the item with its neighbour in its own list, so texts and lines never trade places with
// each other. At either end nothing happens: index 0 with -1 gives -1, and index 2 of three with
// +1 gives 3, both out of range.
void TReportTemplateEditor::MoveItem(int pDelta) {
  Selection s = selection();
  if (s.kind != ItemKind::Text && s.kind != ItemKind::Line) return;
  TReportBand& band = template_.bands[size_t(s.band)];
  const int count = s.kind == ItemKind::Text ? int(band.texts.size()) : int(band.lines.size());
  const int to = s.index + pDelta;
  if (to < 0 || to >= count) return;
  if (s.kind == ItemKind::Text)
    std::swap(band.texts[size_t(s.index)], band.texts[size_t(to)]);
  else
    std::swap(band.lines[size_t(s.index)], band.lines[size_t(to)]);
  // Lets the selection follow the moved item, so repeated clicks carry the same one further.
  s.index = to;
  changed(s);
}

void TReportTemplateEditor::refreshPreview() {
  // Both results are cleared first. preview_ is set again only at the end of the try block, so a
  // null image below means that composing or drawing failed.
  previewError_.clear();
  preview_ = QImage();
  try {
    report::TReportComposer composer(template_, previewData_.Rows, QLocale(), platform::Clock::current().today());
    // The height is passed in tenths of a millimetre: 297 mm becomes 2970.
    const std::vector<platform::PrintLayout> pages =
        composer.Compose(int(std::lround(template_.pageSizeMm.height() * 10)));
    // Millimetres to pixels at 100 dots per inch: 210 x 297 mm gives 827 x 1169.
    const QSize size(int(std::lround(template_.pageSizeMm.width() / 25.4 * 100)),
                     int(std::lround(template_.pageSizeMm.height() / 25.4 * 100)));
    // At least one pixel each way, because an image with a zero side is null and would be taken
    // for an error.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.setDotsPerMeterX(kPreviewDotsPerMetre);
    image.setDotsPerMeterY(kPreviewDotsPerMetre);
    // A new QImage holds undefined pixels. If no page was composed, the white sheet is what shows.
    image.fill(Qt::white);
    if (!pages.empty()) {
      // The inner block ends the painter before the image is handed on.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      TReportEngine::RenderPage(painter, pages.front());
    }
    preview_ = image;
  } catch (const EReportError& e) {
    previewError_ = e.Message();
  }
  if (preview_.isNull()) {
    ui_->PreviewImage->setPixmap(QPixmap());
    ui_->PreviewImage->setText(previewError_);
    ui_->StatusText->setText(previewError_);
  } else {
    ui_->PreviewImage->setPixmap(QPixmap::fromImage(preview_));
    // Also removes a message that propertiesChanged left there when a text couldn't be parsed.
    ui_->StatusText->clear();
  }
}

bool TReportTemplateEditor::Save() {
  // Taken once, so the bytes that the engine checks are the same ones that are written.
  const QByteArray xml = template_.ToXml();
  // A template that can't be previewed isn't saved; the preview's error becomes the reason shown.
  QString problem = previewError_;
  if (problem.isEmpty()) {
    // What the engine loads, and nothing else, becomes the template.
    QTemporaryFile check(QFileInfo(path_).absolutePath() + QStringLiteral("/check-XXXXXX.fr3"));
    try {
      // The engine opens the check file by name, so the data must have left the write buffer
      // first. The file is deleted when the block ends, whether the check succeeds or throws.
      if (!check.open() || check.write(xml) != xml.size() || !check.flush())
        throw EReportError(QStringLiteral("The template could not be checked: %1").arg(check.errorString()));
      TReportEngine engine;
      engine.LoadFromFile(check.fileName());
    } catch (const EReportError& e) {
      problem = e.Message();
    }
  }
  if (problem.isEmpty()) {
    // Returns 0 on success, otherwise a system error code that is turned into text for the message
    // box.
    const int code = platform::writeFileAtomically(path_, xml);
    if (code != 0) problem = platform::GetSystemErrorText(code);
  }
  if (!problem.isEmpty()) {
    ShowMessageBox(QString(), QString(), kTextCannotSave.arg(problem), mbiError, cbOK, this);
    return false;
  }
  // Stays true from the first successful save. If later edits are dropped on closing,
  // EditReportTemplate still takes over the copy as last saved.
  saved_ = true;
  modified_ = false;
  return true;
}

bool TReportTemplateEditor::CloseQuery() {
  if (!modified_) return true;
  switch (ShowMessageBox(QString(), QString(), kTextSaveChanges, mbiQuestion, cbYes | cbNo | cbCancel, this)) {
    // A failed save answers false, just like Cancel, so the edits aren't lost with the window.
    case mbrYes: return Save();
    // Gives up only the edits made since the last save.
    case mbrNo: return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- editing the user's template

void EditReportTemplate(TPrintReportOptions& pOptions, TPrintReportOptions::TAvailableTemplates pTemplate,
                        TReportPreviewData pPreviewData, QWidget* pParent) {
  const QString source = pOptions.GetTemplate(pTemplate);
  // A private folder (0700) of its own, removed with everything in it on
  // every path: no other user sees or swaps the working copy.
  QTemporaryDir folder(GetTempFolder() + QStringLiteral("zahlora-template-XXXXXX"));
  if (!folder.isValid())
    throw EReportError(QStringLiteral("No temporary folder for the template: %1").arg(folder.errorString()));
  const QString working = folder.filePath(QFileInfo(source).fileName());
  if (!QFile::copy(source, working))
    throw EReportError(QStringLiteral("The report template \"%1\" could not be copied.").arg(source));
  // QFile::copy carries the source's permissions over, so the copy of a read-only template would
  // be read-only as well.
  QFile::setPermissions(working, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Loaded before the dialog opens: a template the engine rejects ends the call with its
  // EReportError, and no editor shows.
  pOptions.ReportEngine().LoadFromFile(working);

  TReportTemplateEditor editor(working, std::move(pPreviewData), pParent);
  controls::RunModal(editor);
  // Without a save nothing has been written outside the temporary folder, which goes away on
  // return.
  if (!editor.Saved()) return;

  const QString target = pOptions.GetUserTemplate(pTemplate);
  // The report folder may not exist yet when the user changes a template for the first time, and
  // the write below needs it.
  ForceDirectoriesEx(pOptions.GetExpandedReportDirectory());
  // Reads the copy back from disk instead of asking the editor, so what is installed is the file
  // that passed the engine's check.
  QFile saved(working);
  if (!saved.open(QIODevice::ReadOnly))
    throw EReportError(QStringLiteral("The edited template could not be read: %1").arg(saved.errorString()));
  const int code = platform::writeFileAtomically(target, saved.readAll());
  if (code != 0) {
    throw EReportError(QStringLiteral("The template \"%1\" could not be written: %2 (%3)")
                           .arg(target, platform::GetSystemErrorText(code))
                           .arg(code));
  }
}
