/*
 * Ties the Qt events of dialogs and the main window to their TVantoFormBehaviour. Showing passes
 * through setVisible, which lets beforeShow set size and placement; closing passes through done or
 * closeEvent, where mayClose can refuse and closed does the final work. ProcessAdminFlagParameter
 * stands apart and handles a command line switch.
 */
#include "common/forms/VantoForm.h"

#include "common/forms/VantoHelp.h"
#include "common/shell/Nuvex.h"
#include "common/support/VantoUtils.h"

#include <cstdio>

template <class Base>
void TVantoFormBase<Base>::ShowHelp(QObject* sender) {
  ShowHelpPage(THelpMap::program().pageFor(HelpTopicOf(sender)), this);
}

template <class Base>
void TVantoFormBase<Base>::SetUseSystemIconFont(bool use) {
  useSystemIconFont_ = use;
  if (!use) return;
  QFont font = this->font();
  SetIconTitleFont(font);
  this->setFont(font);
}

template <class Base>
void TVantoFormBase<Base>::setVisible(bool visible) {
  if (visible && IsNoGuiMode()) return;
  // Only a hidden form gets its start-up size; on a visible one beforeShow would replace the
  // user's changes with the stored placement.
  if (visible && !this->isVisible()) behaviour_->beforeShow();
  Base::setVisible(visible);
}

template class TVantoFormBase<QDialog>;
template class TVantoFormBase<QMainWindow>;

TVantoForm::TVantoForm(QWidget* parent) : TVantoFormBase<QDialog>(parent) {}

int TVantoForm::exec() {
  if (IsNoGuiMode()) return Rejected;
  return QDialog::exec();
}

void TVantoForm::done(int result) {
  if (!behaviour()->mayClose()) return;
  // Runs before QDialog::done hides the dialog, so the placement is taken while it is still on
  // screen.
  behaviour()->closed();
  QDialog::done(result);
}

TVantoMainForm::TVantoMainForm(QWidget* parent) : TVantoFormBase<QMainWindow>(parent) {}

void TVantoMainForm::closeEvent(QCloseEvent* event) {
  if (!behaviour()->mayClose()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) behaviour()->closed();
}

bool ProcessAdminFlagParameter(const QStringList& Arguments) {
  bool found = false;
  // Stops one short so that Arguments[++i] below exists; that step also keeps the path from being
  // tested as a switch.
  for (qsizetype i = 0; i + 1 < Arguments.size(); ++i) {
    const QString& argument = Arguments[i];
    if (argument.size() < 2 || (argument[0] != u'/' && argument[0] != u'-') ||
        argument.mid(1).compare(QStringLiteral("SETADMINFLAG"), Qt::CaseInsensitive) != 0) {
      continue;
    }
    const QString message =
        Arguments[++i] + QStringLiteral(": a shortcut cannot be marked to run as administrator on Linux");
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    WriteEventLog(message, platform::EVENTLOG_ERROR_TYPE, 0);
    found = true;
  }
  return found;
}
