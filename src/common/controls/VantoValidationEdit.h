#pragma once
// A filtering edit (or, in label style, a read-only label) beside a square
// icon that shows the field's validation verdict. Every change validates: the
// Required rule, then the first matching line of AutoValidationList, then the
// owner's OnValidate handler, which has the last word.

#include "common/controls/ImageList.h"
#include "common/controls/VantoEdit.h"

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

class TVantoValidationEdit : public QWidget {
  Q_OBJECT
  Q_PROPERTY(TImageList* ImageList READ ImageList WRITE SetImageList)
  Q_PROPERTY(int CurrentState READ CurrentState WRITE SetCurrentState)
  Q_PROPERTY(int InnerPadding READ InnerPadding WRITE SetInnerPadding)
  Q_PROPERTY(QStringList AutoValidationList READ AutoValidationList WRITE SetAutoValidationList)
  Q_PROPERTY(TValidationControlStyle ValidationControlStyle READ ValidationControlStyle WRITE SetValidationControlStyle)
  Q_PROPERTY(bool Required READ Required WRITE SetRequired)
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(QString TextHint READ TextHint WRITE SetTextHint)
  Q_PROPERTY(QString ValidChars READ ValidChars WRITE SetValidChars)
  Q_PROPERTY(TVantoEdit::TEditCharCase CharCase READ CharCase WRITE SetCharCase)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(QChar PasswordChar READ PasswordChar WRITE SetPasswordChar)
  Q_PROPERTY(int SelStart READ SelStart WRITE SetSelStart)
  Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
  Q_PROPERTY(QColor EditColor READ EditColor WRITE SetEditColor)
  Q_PROPERTY(QString EditHint READ EditHint WRITE SetEditHint)
  Q_PROPERTY(QString ImageHint READ ImageHint WRITE SetImageHint)
  Q_PROPERTY(TValidationImageAlign ImageAlign READ ImageAlign WRITE SetImageAlign)
  Q_PROPERTY(QMenu* PopupMenu READ PopupMenu WRITE SetPopupMenu)

 public:
  enum TValidationControlStyle { vcsEdit, vcsLabel };
  Q_ENUM(TValidationControlStyle)
  enum TValidationImageAlign { viaLeft, viaRight };
  Q_ENUM(TValidationImageAlign)
  enum TBorderStyle { bsNone, bsSingle };
  Q_ENUM(TBorderStyle)

  // The handler may change State; OnValidate also sets ImageHint to its reason.
  using TStateEvent = std::function<void(QObject* Sender, int& State)>;
  TStateEvent OnValidate;
  TStateEvent OnStateChange;

  explicit TVantoValidationEdit(QWidget* pParent = nullptr);
  // The inner edit still loses its focus after this control is gone: it must
  // not signal through it then.
  ~TVantoValidationEdit() override;

  QSize sizeHint() const override;
  // Never narrower than a short field's whole text (see kWholeTextLimit)
  // beside the state icon.
  QSize minimumSizeHint() const override;
  // Fields with at most this many characters keep room for all of them.
  static constexpr int kWholeTextLimit = 14;

  // The inner edit; owners install their key handlers on it directly.
  TVantoEdit* Edit() const { return edit_; }
  // The label of label style; null until that style was first chosen.
  QLabel* Label() const { return label_; }
  // The square that shows the state's icon.
  QLabel* StateImage() const { return image_; }

  TImageList* ImageList() const { return imageList_; }
  void SetImageList(TImageList* pValue);
  int CurrentState() const { return currentState_; }
  // Stores a changed state (OnStateChange may still change it), then shows its
  // icon; a state with no icon in the list keeps the previous picture.
  void SetCurrentState(int pValue);
  int InnerPadding() const { return innerPadding_; }
  void SetInnerPadding(int pValue);
  QStringList AutoValidationList() const { return autoValidationList_; }
  void SetAutoValidationList(const QStringList& pLines) { autoValidationList_ = pLines; }
  TValidationControlStyle ValidationControlStyle() const { return style_; }
  void SetValidationControlStyle(TValidationControlStyle pValue);
  bool Required() const { return required_; }
  void SetRequired(bool pValue) { required_ = pValue; }
  QString Text() const;
  // Transforms the text, shows it and validates once, changed or not.
  void SetText(const QString& pValue);

  QString TextHint() const { return edit_->placeholderText(); }
  void SetTextHint(const QString& pValue) { edit_->setPlaceholderText(pValue); }
  QString ValidChars() const { return edit_->ValidChars(); }
  void SetValidChars(const QString& pValue) { edit_->SetValidChars(pValue); }
  TVantoEdit::TEditCharCase CharCase() const { return edit_->CharCase(); }
  void SetCharCase(TVantoEdit::TEditCharCase pValue) { edit_->SetCharCase(pValue); }
  int MaxLength() const { return edit_->MaxLength(); }
  void SetMaxLength(int pValue) {
    edit_->SetMaxLength(pValue);
    updateGeometry();
  }
  QChar PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(QChar pValue);
  int SelStart() const;
  void SetSelStart(int pValue) { edit_->setCursorPosition(pValue); }
  TBorderStyle BorderStyle() const { return edit_->hasFrame() ? bsSingle : bsNone; }
  void SetBorderStyle(TBorderStyle pValue) { edit_->setFrame(pValue == bsSingle); }
  QColor EditColor() const { return editColor_; }
  void SetEditColor(const QColor& pValue);
  QString EditHint() const { return edit_->toolTip(); }
  void SetEditHint(const QString& pValue) { edit_->setToolTip(pValue); }
  QString ImageHint() const;
  void SetImageHint(const QString& pValue);
  TValidationImageAlign ImageAlign() const { return imageAlign_; }
  void SetImageAlign(TValidationImageAlign pValue);
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* pValue);

  // Focuses the inner edit; nothing in label style.
  void SetFocus();
  void SelectAll() { edit_->selectAll(); }
  // Sets the text only when the control's text is empty; true when it did.
  bool SetTextToEmptyControl(const QString& pTextToSet);
  QStringList& GetCharReplacements() { return edit_->GetCharReplacements(); }

 signals:
  void OnChange();
  void OnEnter();
  void OnExit();
  void OnImageClick();

 protected:
  void resizeEvent(QResizeEvent* pEvent) override;
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

 private:
  void Change();
  void Validate(int& pState);
  void ShowStateImage();
  void Realign();
  QLabel* EnsureLabel();
  void ShowPopupMenu(QWidget* pOwner, const QPoint& pPos);

  TVantoEdit* edit_;
  QLabel* label_ = nullptr;
  QLabel* image_;
  QPointer<TImageList> imageList_;
  QPointer<QMenu> popupMenu_;
  int currentState_ = 0;
  int innerPadding_ = 8;
  QStringList autoValidationList_;
  TValidationControlStyle style_ = vcsEdit;
  TValidationImageAlign imageAlign_ = viaRight;
  bool required_ = false;
  QChar passwordChar_;
  QColor editColor_;
  bool changing_ = false;
  bool settingText_ = false;
};
