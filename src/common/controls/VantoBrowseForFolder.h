#pragma once
// The folder dialog: a folder chooser that starts at the last folder chosen
// in this process, shows its root as the first place of the side bar and
// reports every change of the selection.

#include "common/shell/Nuvex.h"
#include "common/shell/ShellLink.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QFileDialog;
class QWidget;

class TVantoBrowseForFolder : public TVantoBaseDialog {
  Q_OBJECT
 public:
  enum TVantoBrowseOption {
    bfNewDialogStyle = 0x1,
    bfFileSystemOnly = 0x2,
    bfBrowseIncludeFiles = 0x4,
    bfEditBox = 0x8,
    bfBrowseForComputer = 0x10,
    bfReturnInvalidPath = 0x20,
  };
  Q_DECLARE_FLAGS(TVantoBrowseOptions, TVantoBrowseOption)
  Q_FLAG(TVantoBrowseOptions)

 private:
  Q_PROPERTY(TVantoBrowseOptions Options READ Options WRITE SetOptions)
  Q_PROPERTY(QString RootedAtFileSystemFolder READ RootedAtFileSystemFolder WRITE SetRootedAtFileSystemFolder)
  Q_PROPERTY(int RootedAt READ RootedAt WRITE SetRootedAt)
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
  Q_PROPERTY(QString Path READ Path WRITE SetPath)
  Q_PROPERTY(int DialogLeft READ DialogLeft WRITE SetDialogLeft)
  Q_PROPERTY(int DialogTop READ DialogTop WRITE SetDialogTop)
  Q_PROPERTY(QString WindowTitle READ WindowTitle WRITE SetWindowTitle)
  Q_PROPERTY(QString DialogButtonCaption READ DialogButtonCaption WRITE SetDialogButtonCaption)

 public:
  explicit TVantoBrowseForFolder(QObject* parent = nullptr);
  ~TVantoBrowseForFolder() override;

  // Shows the dialog over the window of the first widget among the owners,
  // else over the main window. True when a folder was chosen.
  bool Execute();
  bool Execute(QWidget* pParentWnd);

  // The last folder chosen in this process; the start of every new dialog.
  static QString LastFolder();

  TVantoBrowseOptions Options() const { return fOptions; }
  void SetOptions(TVantoBrowseOptions pValue);
  QString RootedAtFileSystemFolder() const { return fRootedAtFileSystemFolder; }
  void SetRootedAtFileSystemFolder(const QString& pValue) { fRootedAtFileSystemFolder = pValue; }
  int RootedAt() const { return fRootedAt; }
  void SetRootedAt(int pValue) { fRootedAt = TVantoShellFolder(pValue); }
  QString Title() const { return fTitle; }
  void SetTitle(const QString& pValue) { fTitle = pValue; }
  QString Path() const { return fPath; }
  void SetPath(const QString& pValue) { fPath = pValue; }
  // While the dialog is open, its current position.
  int DialogLeft() const;
  void SetDialogLeft(int pValue);
  int DialogTop() const;
  void SetDialogTop(int pValue);
  QString WindowTitle() const { return fWindowTitle; }
  void SetWindowTitle(const QString& pValue);
  QString DialogButtonCaption() const { return fDialogButtonCaption; }
  void SetDialogButtonCaption(const QString& pValue);

 signals:
  void OnChange();

 private:
  QString RootFolder() const;
  void Prepare(QFileDialog& pDialog, QWidget* pParentWnd) const;
  void ApplyTitles(QFileDialog& pDialog) const;
  void PlaceDialog(QFileDialog& pDialog, QWidget* pParentWnd) const;
  void SelectionChanged(const QString& pSelected);

  TVantoBrowseOptions fOptions = bfNewDialogStyle;
  QString fRootedAtFileSystemFolder;
  TVantoShellFolder fRootedAt = SF_DESKTOP;
  QString fTitle;
  QString fPath;
  int fDialogLeft = -1;
  int fDialogTop = -1;
  QString fWindowTitle;
  QString fDialogButtonCaption;
  QPointer<QFileDialog> fDialog;  // while it is open
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TVantoBrowseForFolder::TVantoBrowseOptions)

// The usable path of a place chosen in a folder dialog: its file-system
// path, else the shell's folder of it, else its name in its parent.
QString PathOfSelectedPlace(const QString& pSelected);
