#pragma once
// An edit for a file or folder path with a "..." button that opens a file
// dialog or, in folder mode, the folder dialog. The edit completes names of
// the file system as they are typed.

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QKeyEvent;
class QLineEdit;
class QToolButton;

class TVantoPathEdit : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Path READ Path WRITE SetPath)
  Q_PROPERTY(QString InitialDialogPath READ InitialDialogPath WRITE SetInitialDialogPath)
  Q_PROPERTY(bool FolderMode READ FolderMode WRITE SetFolderMode)
  Q_PROPERTY(QString DialogTitle READ DialogTitle WRITE SetDialogTitle)
  Q_PROPERTY(QString DialogButtonCaption READ DialogButtonCaption WRITE SetDialogButtonCaption)
  Q_PROPERTY(QString FileFilter READ FileFilter WRITE SetFileFilter)
  Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE SetDefaultExt)
  Q_PROPERTY(bool UseSystemFont READ UseSystemFont WRITE SetUseSystemFont)
  Q_PROPERTY(bool OpenDialogButtonEnabled READ OpenDialogButtonEnabled WRITE SetOpenDialogButtonEnabled)
  Q_PROPERTY(QMenu* PopupMenu READ PopupMenu WRITE SetPopupMenu)
  Q_PROPERTY(QMenu* PopupMenuButton READ PopupMenuButton WRITE SetPopupMenuButton)
  Q_PROPERTY(QString Version READ Version STORED false)
  Q_PROPERTY(bool IsValidPath READ IsValidPath STORED false)

 public:
  explicit TVantoPathEdit(QWidget* parent = nullptr);
  ~TVantoPathEdit() override;

  QString Path() const;
  // Sets the text; a path wider than the edit becomes the tool tip as well.
  void SetPath(const QString& pValue);
  QString InitialDialogPath() const { return fInitialDialogPath; }
  void SetInitialDialogPath(const QString& pValue) { fInitialDialogPath = pValue; }
  bool FolderMode() const { return fFolderMode; }
  void SetFolderMode(bool pValue) { fFolderMode = pValue; }
  QString DialogTitle() const { return fDialogTitle; }
  void SetDialogTitle(const QString& pValue) { fDialogTitle = pValue; }
  QString DialogButtonCaption() const { return fDialogButtonCaption; }
  void SetDialogButtonCaption(const QString& pValue) { fDialogButtonCaption = pValue; }
  QString FileFilter() const { return fFileFilter; }
  void SetFileFilter(const QString& pValue) { fFileFilter = pValue; }
  QString DefaultExt() const { return fDefaultExt; }
  void SetDefaultExt(const QString& pValue) { fDefaultExt = pValue; }
  bool UseSystemFont() const { return fUseSystemFont; }
  void SetUseSystemFont(bool pValue);
  bool OpenDialogButtonEnabled() const;
  void SetOpenDialogButtonEnabled(bool pValue);
  QMenu* PopupMenu() const { return fPopupMenu; }
  void SetPopupMenu(QMenu* pValue) { fPopupMenu = pValue; }
  QMenu* PopupMenuButton() const { return fPopupMenuButton; }
  void SetPopupMenuButton(QMenu* pValue) { fPopupMenuButton = pValue; }
  QString Version() const { return QStringLiteral("TVantoPathEdit V7.0.3.515"); }

  // In folder mode: a drive root or an existing folder; in file mode: an
  // existing object that is no folder.
  bool IsValidPath() const;

  // Room for the path the program set, up to kWholePathChars characters.
  QSize minimumSizeHint() const override;
  static constexpr int kWholePathChars = 60;

  QLineEdit* Edit() const { return fEdit; }
  QToolButton* Button() const { return fButton; }

 signals:
  void OnChange();
  void OnClick();
  void OnDblClick();
  void OnEnter();
  void OnExit();
  void OnKeyDown(QKeyEvent* pKey);
  void OnKeyPress(QKeyEvent* pKey);
  void OnKeyUp(QKeyEvent* pKey);

 protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void changeEvent(QEvent* pEvent) override;

 private:
  void ButtonClicked();
  void ExecuteFileDialog();
  void ExecuteFolderDialog();
  QString DialogStartPath() const;
  void KeepButtonSquare();
  void ShowMenu(QMenu* pMenu, QWidget* pAt, const QPoint& pPos);

  QLineEdit* fEdit;
  QToolButton* fButton;
  QString fInitialDialogPath;
  bool fFolderMode = false;
  QString fDialogTitle;
  QString fDialogButtonCaption;
  QString fFileFilter;
  QString fDefaultExt;
  bool fUseSystemFont = true;
  QPointer<QMenu> fPopupMenu;
  QPointer<QMenu> fPopupMenuButton;
};

// A filter in the form "Text|*.txt;*.csv|All|*.*" as the name filters of a
// file dialog: "Text (*.txt *.csv)", "All (*)". "*.*" means every name.
QStringList FileFilterToNameFilters(const QString& pFileFilter);
