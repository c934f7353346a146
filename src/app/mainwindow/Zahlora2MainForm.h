#pragma once
// The main window: hosts the accounts page or the transactions workspace and
// routes the card reader's keys and the clipboard's text to the shown page.

#include "common/forms/VantoForm.h"

class TZahlora2Main : public TVantoMainForm {
  Q_OBJECT

 public:
  explicit TZahlora2Main(QWidget* pParent = nullptr);
  ~TZahlora2Main() override;

  // True when the program's arguments carried out a switch at creation: the
  // window is then never shown and the program ends with this status.
  bool CommandLineHandled() const { return commandLineHandled_; }
  int CommandLineExitStatus() const { return commandLineExitStatus_; }

 private:
  bool commandLineHandled_ = false;
  int commandLineExitStatus_ = 0;
};
