#pragma once
// One segment of a bank message: code, version, number, reference number and
// ordered named elements. An element holds a value (text or bytes) or ordered
// named sub-elements.
//
// Elements are addressed by name or by position. Position 1 is the header
// (sub-elements 1 code, 2 number, 3 version, 4 reference); the named elements
// follow from position 2, so the return values of a return segment are
// elements 2 to 100 with sub-element 1 the code, 3 the text, 4 the parameter.
// The key inside an element is 1 (its value, or its first sub-element) or a
// sub-element's name or position. Any name may be set; what was never set
// reads "".

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <variant>

namespace platform::banking {

using SegmentKey = std::variant<int, QString>;

class BACSegment {
 public:
  struct SubElement {
    QString name;
    QVariant value;  // QString or QByteArray
    bool operator==(const SubElement&) const = default;
  };
  struct Element {
    QString name;
    QVariant value;                // when it has no sub-elements
    QList<SubElement> subElements;
    bool operator==(const Element&) const = default;
  };

  BACSegment(const QString& code, int version, int number = 0, int reference = 0);

  const QString& Code() const { return code_; }
  int Version() const { return version_; }
  int Number() const { return number_; }
  void SetNumber(int number) { number_ = number; }
  // The number of the segment this one answers; 0 for none.
  int Reference() const { return reference_; }
  void SetReference(int reference) { reference_ = reference; }

  // Raise EBankingError for the header or a position that does not exist.
  void SetElement(const SegmentKey& element, const SegmentKey& key, const QString& value);
  void SetElementBytes(const SegmentKey& element, const SegmentKey& key, const QByteArray& value);
  // The value as text (bytes as Latin-1); "" when not set.
  QString GetElement(const SegmentKey& element, const SegmentKey& key) const;
  QByteArray GetElementBytes(const SegmentKey& element, const SegmentKey& key) const;

  const QList<Element>& Elements() const { return elements_; }
  void AppendElement(const Element& element) { elements_.append(element); }

  // A header line, then one "element = value" or "element/sub = value" line each.
  QString ToText() const;
  // Raises EBankingError when the file cannot be written.
  void SaveToFile(const QString& path) const;

  bool operator==(const BACSegment&) const = default;

 private:
  void set(const SegmentKey& element, const SegmentKey& key, const QVariant& value);
  QVariant get(const SegmentKey& element, const SegmentKey& key) const;
  QString headerValue(const SegmentKey& key) const;
  QString describe(const SegmentKey& key) const;

  QString code_;
  int version_ = 0;
  int number_ = 0;
  int reference_ = 0;
  QList<Element> elements_;
};

}  // namespace platform::banking
