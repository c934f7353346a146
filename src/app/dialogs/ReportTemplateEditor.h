#pragma once
// The template editor of the order list: a tree of the page, its bands and
// their texts and lines, a form for the selected one and a live preview of
// the first page. It edits a working copy of the template; Save writes the
// copy only when the report engine can load it and the preview can fill it.

#include "common/forms/VantoForm.h"
#include "core/options/GOptions.h"
#include "core/report/ReportRows.h"
#include "core/report/ReportTemplate.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class TDatabase;
class QTreeWidgetItem;

namespace Ui {
class TReportTemplateEditor;
}

// The rows the preview fills the template with, and the fields offered for
// "Add field", by data set ("AccountData", "TransactionData").
struct TReportPreviewData {
  std::map<QString, report::TReportRows> Rows;
  std::map<QString, QStringList> Fields;

  // The account pAccountID with up to 20 of its open orders; sample rows
  // where the database has none (or is not open).
  static TReportPreviewData FromDatabase(TDatabase& pDatabase, int pAccountID);
};

class TReportTemplateEditor : public TVantoForm {
  Q_OBJECT

 public:
  // Loads pTemplatePath (raises report::EReportError when it is no template).
  TReportTemplateEditor(const QString& pTemplatePath, TReportPreviewData pPreviewData, QWidget* pParent = nullptr);
  ~TReportTemplateEditor() override;

  // The working copy was written at least once.
  bool Saved() const { return saved_; }
  bool Modified() const { return modified_; }
  const report::TReportTemplate& Template() const { return template_; }
  // The first page as the preview shows it; null while the template cannot
  // be filled (StatusText says why).
  const QImage& PreviewImage() const { return preview_; }
  Ui::TReportTemplateEditor* ui() const { return ui_.get(); }

  // Toolbar and button actions. The new text, field or line goes into the
  // band of the selection; Delete, Up and Down act on a selected text or line.
  void AddText();
  void AddField();
  void AddLine();
  void DeleteItem();
  void MoveItem(int pDelta);
  // False after an error box; the file is then unchanged.
  bool Save();
  // Selects a tree entry: the page (-1), a band, or a text or line of it.
  void Select(int pBand, bool pIsLine = false, int pIndex = -1);

  bool CloseQuery() override;

 private:
  enum class ItemKind { Page, Band, Text, Line };
  struct Selection {
    ItemKind kind = ItemKind::Page;
    int band = -1;
    int index = -1;
  };

  void rebuildTree(const Selection& pSelect);
  Selection selection() const;
  void showProperties();
  void propertiesChanged();
  void refreshPreview();
  void fillFieldNames();
  int targetBand() const;
  report::TReportText* selectedText();
  report::TReportLine* selectedLine();
  void changed(const Selection& pSelect);

  std::unique_ptr<Ui::TReportTemplateEditor> ui_;
  QString path_;
  report::TReportTemplate template_;
  TReportPreviewData previewData_;
  QImage preview_;
  QString previewError_;
  bool saved_ = false;
  bool modified_ = false;
  bool loading_ = false;
};

// Edits the template of pTemplate: a copy in a private temporary folder is
// edited, and only when the editor saved it the copy becomes the user's
// template (written atomically, its folder created). The temporary folder is
// removed on every path. Raises report::EReportError when the template cannot
// be loaded or the user's template cannot be written.
void EditReportTemplate(TPrintReportOptions& pOptions, TPrintReportOptions::TAvailableTemplates pTemplate,
                        TReportPreviewData pPreviewData, QWidget* pParent = nullptr);
