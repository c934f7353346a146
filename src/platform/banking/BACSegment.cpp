/*
 * Stores a segment's elements as an ordered list and resolves name or position keys to entries in
 * it. The public setters and getters convert between text or bytes and QVariant and leave the
 * addressing to set() and get(). Position 1 is the header, which is not in the list but computed
 * from the number fields, so it can be read but not set. Writing creates missing names but not
 * missing positions; reading creates nothing.
 */
#include "platform/banking/BACSegment.h"

#include "platform/AtomicFile.h"
#include "platform/banking/BankingError.h"

namespace platform::banking {

namespace {

// Latin-1 maps each byte to one character, so no byte is lost or merged.
QString valueText(const QVariant& value) {
  if (value.typeId() == QMetaType::QByteArray) return QString::fromLatin1(value.toByteArray());
  return value.toString();
}

QString savedValue(const QVariant& value) {
  if (value.typeId() != QMetaType::QByteArray) return value.toString();
  // Bytes as in a bank message: "@length@" and the bytes.
  const QByteArray bytes = value.toByteArray();
  // The five bytes of "hello" become "@5@hello"; the length tells where the value ends even if it
  // holds "@" or a line break.
  return QStringLiteral("@%1@").arg(bytes.size()) + QString::fromLatin1(bytes);
}

// Finds an item by its position, counted from 1, or by name, where the first match wins. Gives
// null when there is none. The pointer leads into the list and holds only until the list changes.
template <typename List>
auto* findByKey(List& list, const SegmentKey& key) {
  if (const int* position = std::get_if<int>(&key)) {
    return *position >= 1 && *position <= list.size() ? &list[*position - 1] : nullptr;
  }
  const QString& name = std::get<QString>(key);
  for (auto& item : list) {
    if (item.name == name) return &item;
  }
  // A bare nullptr has no type the auto* return could be deduced from, hence the cast.
  return static_cast<decltype(&list[0])>(nullptr);
}

}  // namespace

BACSegment::BACSegment(const QString& code, int version, int number, int reference)
    : code_(code), version_(version), number_(number), reference_(reference) {}

QString BACSegment::describe(const SegmentKey& key) const {
  if (const int* position = std::get_if<int>(&key)) return QString::number(*position);
  return QStringLiteral("\"%1\"").arg(std::get<QString>(key));
}

// Writes one value, finding the element first and the place inside it second. An element has
// either a value or sub-elements, and the checks below keep it from getting both.
void BACSegment::set(const SegmentKey& elementKey, const SegmentKey& key, const QVariant& value) {
  // Named elements follow the header, so position n is the (n-1)th of them.
  SegmentKey elementInList = elementKey;
  if (const int* position = std::get_if<int>(&elementKey)) {
    if (*position < 2) {
      throw EBankingError(QStringLiteral("Der Kopf des Segments %1 kann nicht gesetzt werden.").arg(code_));
    }
    // Position 2 becomes 1, the first named element; names pass through unchanged.
    elementInList = *position - 1;
  }
  Element* element = findByKey(elements_, elementInList);
  if (!element) {
    // A position cannot create an element, as there would be no name to give it.
    if (std::holds_alternative<int>(elementKey)) {
      throw EBankingError(
          QStringLiteral("Das Segment %1 hat kein Element %2.").arg(code_, describe(elementKey)));
    }
    elements_.append(Element{std::get<QString>(elementKey), {}, {}});
    element = &elements_.last();
  }
  if (const int* position = std::get_if<int>(&key)) {
    // Key 1 means the element's own value only while it has no sub-elements; after that it means
    // the first sub-element.
    if (*position == 1 && element->subElements.isEmpty()) {
      element->value = value;
      return;
    }
    SubElement* sub = findByKey(element->subElements, key);
    if (!sub) {
      throw EBankingError(QStringLiteral("Das Element %1 des Segments %2 hat kein Unterelement %3.")
                              .arg(element->name, code_, describe(key)));
    }
    sub->value = value;
    return;
  }
  // Adding a named sub-element would hide the value already there, since ToText() and get() look
  // at the value only when there are no sub-elements.
  if (element->value.isValid()) {
    throw EBankingError(QStringLiteral("Das Element %1 des Segments %2 hat einen Wert und keine Unterelemente.")
                            .arg(element->name, code_));
  }
  if (SubElement* sub = findByKey(element->subElements, key)) {
    sub->value = value;
  } else {
    element->subElements.append(SubElement{std::get<QString>(key), value});
  }
}

// Mirrors the addressing of set(), but gives an invalid QVariant where set() would throw or
// create. Position 0 becomes -1, which findByKey rejects.
QVariant BACSegment::get(const SegmentKey& elementKey, const SegmentKey& key) const {
  SegmentKey elementInList = elementKey;
  if (const int* position = std::get_if<int>(&elementKey)) {
    if (*position == 1) return headerValue(key);
    elementInList = *position - 1;
  }
  const Element* element = findByKey(elements_, elementInList);
  if (!element) return {};
  if (const int* position = std::get_if<int>(&key); position && *position == 1 && element->subElements.isEmpty()) {
    return element->value;
  }
  const SubElement* sub = findByKey(element->subElements, key);
  return sub ? sub->value : QVariant();
}

// The header's order is code, number, version, unlike the constructor's code, version, number.
// Names do not address the header and read as empty.
QString BACSegment::headerValue(const SegmentKey& key) const {
  const int* position = std::get_if<int>(&key);
  if (!position) return {};
  switch (*position) {
    case 1: return code_;
    case 2: return QString::number(number_);
    case 3: return QString::number(version_);
    // No reference reads as empty text, not as "0".
    case 4: return reference_ ? QString::number(reference_) : QString();
    default: return {};
  }
}

void BACSegment::SetElement(const SegmentKey& element, const SegmentKey& key, const QString& value) {
  set(element, key, value);
}

void BACSegment::SetElementBytes(const SegmentKey& element, const SegmentKey& key, const QByteArray& value) {
  set(element, key, value);
}

QString BACSegment::GetElement(const SegmentKey& element, const SegmentKey& key) const {
  return valueText(get(element, key));
}

// Bytes come back unchanged, while text is encoded as UTF-8.
QByteArray BACSegment::GetElementBytes(const SegmentKey& element, const SegmentKey& key) const {
  const QVariant value = get(element, key);
  return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
}

QString BACSegment::ToText() const {
  QString text = QStringLiteral("%1 version=%2 number=%3 reference=%4\n").arg(code_).arg(version_).arg(number_).arg(reference_);
  for (const Element& element : elements_) {
    if (element.subElements.isEmpty()) {
      text += element.name + QStringLiteral(" = ") + savedValue(element.value) + QLatin1Char('\n');
    }
    for (const SubElement& sub : element.subElements) {
      text += element.name + QLatin1Char('/') + sub.name + QStringLiteral(" = ") + savedValue(sub.value) + QLatin1Char('\n');
    }
  }
  return text;
}

void BACSegment::SaveToFile(const QString& path) const {
  // The helper returns 0 on success; any other code goes into the message.
  if (const int code = writeFileAtomically(path, ToText().toUtf8()); code != 0) {
    throw EBankingError(
        QStringLiteral("Das Segment %1 konnte nicht in die Datei %2 geschrieben werden (Fehler %3).").arg(code_, path).arg(code));
  }
}

}  // namespace platform::banking
