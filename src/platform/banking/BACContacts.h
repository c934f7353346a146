#pragma once
// The contacts of the contact store, as loaded at one moment.

#include <memory>

namespace platform::banking {

class BACContact;

class BACContacts {
 public:
  virtual ~BACContacts() = default;
  // Reads the store anew. Raises EBankingError.
  virtual void Load() = 0;
  virtual int Count() const = 0;
  // Raises EBankingError for an index outside 0..Count()-1.
  virtual std::shared_ptr<BACContact> Item(int index) const = 0;
};

}  // namespace platform::banking
