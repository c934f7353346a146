#pragma once
// One mail message with recipients and attachments, handed to the user's mail
// program (platform::MailHandOver, xdg-email on Linux). The mail program shows
// the message for the user to complete and send. The outcome arrives through
// the three events; Sendmail itself raises nothing for mail failures.
//
// Texts and paths stay Unicode all the way to the mail program. The originator
// (FromName, FromAdress) is declared for callers but the mail program always
// sends from its own account; it shows the message whether or not ShowDialog is
// set, because xdg-email cannot send without the user.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class TMapiControl : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Subject READ Subject WRITE setSubject)
  Q_PROPERTY(QString Body READ Body WRITE setBody)
  Q_PROPERTY(QString FromName READ FromName WRITE setFromName)
  Q_PROPERTY(QString FromAdress READ FromAdress WRITE setFromAdress)
  Q_PROPERTY(QStringList Recipients READ Recipients WRITE setRecipients)
  Q_PROPERTY(QStringList CopyTo READ CopyTo WRITE setCopyTo)
  Q_PROPERTY(QStringList BlindCopyTo READ BlindCopyTo WRITE setBlindCopyTo)
  Q_PROPERTY(QStringList AttachedFiles READ AttachedFiles WRITE setAttachedFiles)
  Q_PROPERTY(QStringList DisplayFileName READ DisplayFileName)
  Q_PROPERTY(bool ShowDialog READ ShowDialog WRITE setShowDialog)
  Q_PROPERTY(bool UseAppHandle READ UseAppHandle WRITE setUseAppHandle)

 public:
  using TNotifyEvent = std::function<void(TMapiControl* Sender)>;
  using TMapiErrEvent = std::function<void(TMapiControl* Sender, int ErrCode)>;

  explicit TMapiControl(QObject* AOwner = nullptr);

  // Hands the message over and calls OnSuccess (result 0), OnUserAbort
  // (result 1) or OnMapiError (any other result); unassigned events are skipped.
  void Sendmail();

  const QString& Subject() const { return Subject_; }
  void setSubject(const QString& v) { Subject_ = v; }
  const QString& Body() const { return Body_; }
  void setBody(const QString& v) { Body_ = v; }
  const QString& FromName() const { return FromName_; }
  void setFromName(const QString& v) { FromName_ = v; }
  const QString& FromAdress() const { return FromAdress_; }
  void setFromAdress(const QString& v) { FromAdress_ = v; }

  // The lists are owned by the component; the setters copy.
  QStringList& Recipients() { return Recipients_; }
  const QStringList& Recipients() const { return Recipients_; }
  void setRecipients(const QStringList& v) { Recipients_ = v; }
  QStringList& CopyTo() { return CopyTo_; }
  const QStringList& CopyTo() const { return CopyTo_; }
  void setCopyTo(const QStringList& v) { CopyTo_ = v; }
  QStringList& BlindCopyTo() { return BlindCopyTo_; }
  const QStringList& BlindCopyTo() const { return BlindCopyTo_; }
  void setBlindCopyTo(const QStringList& v) { BlindCopyTo_ = v; }
  QStringList& AttachedFiles() { return AttachedFiles_; }
  const QStringList& AttachedFiles() const { return AttachedFiles_; }
  void setAttachedFiles(const QStringList& v) { AttachedFiles_ = v; }
  // The attachments' file names, filled by Sendmail.
  const QStringList& DisplayFileName() const { return DisplayFileName_; }

  bool ShowDialog() const { return ShowDialog_; }
  void setShowDialog(bool v) { ShowDialog_ = v; }
  bool UseAppHandle() const { return UseAppHandle_; }
  void setUseAppHandle(bool v) { UseAppHandle_ = v; }

  TNotifyEvent OnUserAbort;
  TMapiErrEvent OnMapiError;
  TNotifyEvent OnSuccess;

 private:
  QString Subject_;
  QString Body_;
  QString FromName_;
  QString FromAdress_;
  QStringList Recipients_;
  QStringList CopyTo_;
  QStringList BlindCopyTo_;
  QStringList AttachedFiles_;
  QStringList DisplayFileName_;
  bool ShowDialog_ = false;
  bool UseAppHandle_ = false;
};
