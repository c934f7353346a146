/*
 * Sorts the bank's answer in one pass: every received segment is copied into segments_, then
 * routed by code and reference number. A reference to the order goes before one to an extra. With
 * order 3 and extra 4, a HIRMS referring to 3 becomes the transaction's return segment, one
 * referring to 4 an item.
 */
#include "platform/banking/BACMessage.h"

namespace platform::banking {

namespace {

const QString kMessageReturn = QStringLiteral("HIRMG");
const QString kSegmentReturn = QStringLiteral("HIRMS");

}  // namespace

BACMessage::BACMessage(const SegmentPtr& order, const QList<BACSegment>& sentWithOrder,
                       const QList<BACSegment>& answer) {
  QList<SegmentPtr> extras;
  for (const BACSegment& segment : sentWithOrder) extras.append(std::make_shared<BACSegment>(segment));

  BACTransaction transaction{order, {}, {}};
  bool answered = false;
  for (const BACSegment& received : answer) {
    auto segment = std::make_shared<BACSegment>(received);
    segments_.append(segment);
    if (segment->Code() == kMessageReturn) {
      // The first HIRMG counts; a later one is found in segments_ only.
      if (!returnSegment_) returnSegment_ = segment;
      continue;
    }
    const int reference = segment->Reference();
    // Reference 0 answers nothing, so it must not match an order or extra still numbered 0.
    if (reference == 0) continue;
    if (order && reference == order->Number()) {
      answered = true;
      if (segment->Code() == kSegmentReturn) {
        if (!transaction.returnSegment) transaction.returnSegment = segment;
      } else {
        transaction.dataSegments.append(segment);
      }
      continue;
    }
    for (const SegmentPtr& extra : extras) {
      if (extra->Number() == reference) {
        items_.append({extra, segment});
        break;
      }
    }
  }
  if (answered) transactions_.append(transaction);
}

QString BACMessage::ToText() const {
  QString text;
  for (const SegmentPtr& segment : segments_) text += segment->ToText();
  return text;
}

}  // namespace platform::banking
