#pragma once
// A page of the new-contact wizard that is complete when its wizard says so.

#include <QWizardPage>

#include <functional>

namespace platform::banking {

class ContactWizardPage final : public QWizardPage {
  Q_OBJECT

 public:
  explicit ContactWizardPage(QWidget* parent = nullptr) : QWizardPage(parent) {}

  void SetCompleteWhen(std::function<bool()> complete) {
    complete_ = std::move(complete);
    emit completeChanged();
  }
  // Call when what the condition looks at has changed.
  void CheckComplete() { emit completeChanged(); }

  bool isComplete() const override { return complete_ ? complete_() : QWizardPage::isComplete(); }

 private:
  std::function<bool()> complete_;
};

}  // namespace platform::banking
