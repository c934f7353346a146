#pragma once
// The bank's response to one order, built from the flat list of segments the
// bank sent: the message's return segment (HIRMG); the order's transaction
// (every segment that refers to the order segment's number: the first HIRMS
// is its return segment, the others its data segments); one item per segment
// that answers an extra segment sent along with the order (the extra segment
// and the answer); and every segment as it came.

#include "platform/banking/BACSegment.h"

#include <QList>
#include <QString>

#include <memory>

namespace platform::banking {

using SegmentPtr = std::shared_ptr<BACSegment>;

struct BACTransaction {
  SegmentPtr orderSegment;
  QList<SegmentPtr> dataSegments;
  SegmentPtr returnSegment;  // empty when the bank sent none
};

struct BACMessageItem {
  SegmentPtr sent;
  SegmentPtr answer;
};

class BACMessage {
 public:
  // The order has no transaction when no segment refers to it.
  BACMessage(const SegmentPtr& order, const QList<BACSegment>& sentWithOrder, const QList<BACSegment>& answer);

  // Empty when the bank sent no HIRMG.
  const SegmentPtr& ReturnSegment() const { return returnSegment_; }
  const QList<BACTransaction>& Transactions() const { return transactions_; }
  const QList<BACMessageItem>& Items() const { return items_; }
  const QList<SegmentPtr>& Segments() const { return segments_; }

  // Every segment's text, one after the other.
  QString ToText() const;

 private:
  SegmentPtr returnSegment_;
  QList<BACTransaction> transactions_;
  QList<BACMessageItem> items_;
  QList<SegmentPtr> segments_;
};

}  // namespace platform::banking
