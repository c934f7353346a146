#pragma once
// A SEPA message read into a tree of elements by local name: namespace
// prefixes play no part, so paths name elements as the schema does; each
// element keeps its namespace URI for telling the formats apart.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <initializer_list>
#include <vector>

namespace platform::banking {

struct SepaXmlElement {
  QString name;                     // local name
  QString namespaceUri;
  QHash<QString, QString> attributes;  // by local name
  QString text;                     // the element's own text nodes, joined
  std::vector<SepaXmlElement> children;

  // The first child of that name, or nullptr.
  const SepaXmlElement* child(const QString& childName) const;
  std::vector<const SepaXmlElement*> childrenNamed(const QString& childName) const;
  // The element's string value: every text below it, in document order.
  QString stringValue() const;
  // The text of the first element along a chain of child names; "" when absent.
  QString valueAt(std::initializer_list<const char*> path) const;
};

// Parses `bytes` into the tree of its root element. A document that is not
// well-formed raises EBankingError naming the line and column.
SepaXmlElement parseSepaXml(const QByteArray& bytes);

// The value of a plain child path evaluated from the Document element:
// "/CstmrCdtTrfInitn/GrpHdr/CtrlSum" (the leading "/" may be left out, a prefix
// on a step is ignored). Nothing found gives "". Anything beyond names and "/"
// (predicates, "//", "@", axes, functions) raises EBankingError.
QString evaluateSepaPath(const SepaXmlElement& document, const QString& path);

}  // namespace platform::banking
