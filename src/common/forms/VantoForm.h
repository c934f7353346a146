#pragma once
// The base of the program's main window (TVantoMainForm, a QMainWindow) and
// of its dialogs (TVantoForm, a QDialog): both behave alike through
// TVantoFormBase and its TVantoFormBehaviour.
//
// In the NOGUI mode a form stays hidden and exec() returns Rejected at once.
// A form asks CloseQuery before it closes; a sizeable form stores its
// placement once per close; closing the main form switches crash reporting
// off.

#include "common/forms/FormBorderStyle.h"
#include "common/forms/VantoFormBehaviour.h"

#include <QCloseEvent>
#include <QDialog>
#include <QMainWindow>
#include <QStringList>

template <class Base>
class TVantoFormBase : public Base {
 public:
  explicit TVantoFormBase(QWidget* parent = nullptr, Qt::WindowFlags flags = {})
      : Base(parent, flags),
        behaviour_(new TVantoFormBehaviour(
            this, [this] { return CloseQuery(); }, [this](QObject* sender) { ShowHelp(sender); })) {}
  // The behaviour goes first, so it never calls back into a form half gone.
  ~TVantoFormBase() override { delete behaviour_; }
  TVantoFormBase(const TVantoFormBase&) = delete;
  TVantoFormBase& operator=(const TVantoFormBase&) = delete;

  // Whether the form may close; the forms that ask the user override it.
  virtual bool CloseQuery() { return true; }
  // Opens the help page of the sender's topic (HelpTopicOf).
  virtual void ShowHelp(QObject* sender);
  // Help for the form itself: the slot for help buttons.
  void HelpButtonClick() { ShowHelp(this); }

  TFormBorderStyle BorderStyle() const { return behaviour_->borderStyle; }
  void SetBorderStyle(TFormBorderStyle style) { behaviour_->borderStyle = style; }
  bool StorePlacement() const { return behaviour_->storePlacement; }
  void SetStorePlacement(bool store) { behaviour_->storePlacement = store; }
  bool UseSystemIconFont() const { return useSystemIconFont_; }
  void SetUseSystemIconFont(bool use);

  bool SaveWindowPlacement() { return behaviour_->saveWindowPlacement(); }
  bool RestoreWindowPlacement() { return behaviour_->restoreWindowPlacement(); }
  void Maximize() { behaviour_->maximize(); }
  // Key handlers see every key bound for the form's widgets first.
  void AddKeyPreviewHandler(TVantoFormBehaviour::TKeyPreviewHandler handler) {
    behaviour_->addKeyPreviewHandler(std::move(handler));
  }
  void AddTextPreviewHandler(TVantoFormBehaviour::TTextPreviewHandler handler) {
    behaviour_->addTextPreviewHandler(std::move(handler));
  }

  void setVisible(bool visible) override;

 protected:
  TVantoFormBehaviour* behaviour() const { return behaviour_; }

 private:
  TVantoFormBehaviour* behaviour_;
  bool useSystemIconFont_ = false;
};

extern template class TVantoFormBase<QDialog>;
extern template class TVantoFormBase<QMainWindow>;

class TVantoForm : public TVantoFormBase<QDialog> {
  Q_OBJECT
  Q_PROPERTY(VantoForms::TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
  Q_PROPERTY(bool UseSystemIconFont READ UseSystemIconFont WRITE SetUseSystemIconFont)

 public:
  explicit TVantoForm(QWidget* parent = nullptr);

  int exec() override;
  void done(int result) override;
};

class TVantoMainForm : public TVantoFormBase<QMainWindow> {
  Q_OBJECT
  Q_PROPERTY(VantoForms::TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
  Q_PROPERTY(bool UseSystemIconFont READ UseSystemIconFont WRITE SetUseSystemIconFont)

 public:
  explicit TVantoMainForm(QWidget* parent = nullptr);

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// The switch "/SETADMINFLAG" (or "-", any case) followed by a path asks to
// mark that shortcut to run as administrator, which a desktop entry cannot
// be: each such path is reported to standard error and the event log. True
// when the program is to end then (with exit status 1); the switch as the
// last argument is ignored.
bool ProcessAdminFlagParameter(const QStringList& Arguments);

