/*
 * Reads a SEPA message into a tree that owns its elements, and answers lookups by child name on
 * it. The parser keeps the elements still open on a stack and moves each finished one into its
 * parent, so children stand in document order. Lookups return pointers into that tree, which hold
 * as long as it is neither changed nor destroyed. A missing element gives nullptr or an empty
 * string, while malformed XML and unsupported paths raise EBankingError.
 */
#include "platform/banking/SepaXmlTree.h"

#include "platform/banking/BankingError.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace platform::banking {

const SepaXmlElement* SepaXmlElement::child(const QString& childName) const {
  for (const SepaXmlElement& c : children) {
    if (c.name == childName) return &c;
  }
  return nullptr;
}

std::vector<const SepaXmlElement*> SepaXmlElement::childrenNamed(const QString& childName) const {
  std::vector<const SepaXmlElement*> found;
  for (const SepaXmlElement& c : children) {
    if (c.name == childName) found.push_back(&c);
  }
  return found;
}

QString SepaXmlElement::stringValue() const {
  // An element with children yields just their values joined, so the line breaks and indentation
  // between its tags stay out of the result.
  if (children.empty()) return text;
  QString value;
  for (const SepaXmlElement& c : children) value += c.stringValue();
  return value;
}

QString SepaXmlElement::valueAt(std::initializer_list<const char*> path) const {
  const SepaXmlElement* at = this;
  for (const char* step : path) {
    at = at->child(QString::fromLatin1(step));
    if (!at) return {};
  }
  return at->stringValue();
}

SepaXmlElement parseSepaXml(const QByteArray& bytes) {
  QXmlStreamReader reader(bytes);
  std::vector<SepaXmlElement> open;
  SepaXmlElement root;
  bool haveRoot = false;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        SepaXmlElement element;
        element.name = reader.name().toString();
        element.namespaceUri = reader.namespaceUri().toString();
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
          element.attributes.insert(attribute.name().toString(), attribute.value().toString());
        }
        open.push_back(std::move(element));
        break;
      }
      case QXmlStreamReader::Characters:
        // Text can arrive in several pieces, for instance around a child element, hence the
        // appending. Outside the root there is no element to take it.
        if (!open.empty()) open.back().text += reader.text();
        break;
      case QXmlStreamReader::EndElement: {
        // The reader reports an end tag only after its matching start tag, so the stack is not
        // empty here.
        SepaXmlElement done = std::move(open.back());
        open.pop_back();
        if (open.empty()) {
          root = std::move(done);
          haveRoot = true;
        } else {
          open.back().children.push_back(std::move(done));
        }
        break;
      }
      default:
        break;
    }
  }
  // atEnd() also turns true on an error, so the loop may have stopped in the middle of the
  // document.
  if (reader.hasError() || !haveRoot) {
    throw EBankingError(QStringLiteral("Die SEPA-Nachricht ist kein gültiges XML (Zeile %1, Spalte %2): %3")
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber())
                            .arg(reader.errorString()));
  }
  return root;
}

QString evaluateSepaPath(const SepaXmlElement& document, const QString& path) {
  static const QRegularExpression plainChildPath(QStringLiteral("^/?([A-Za-z_][\\w.\\-]*:)?[A-Za-z_][\\w.\\-]*"
                                                                "(/([A-Za-z_][\\w.\\-]*:)?[A-Za-z_][\\w.\\-]*)*$"));
  if (!plainChildPath.match(path).hasMatch()) {
    throw EBankingError(QStringLiteral("Der XPath-Ausdruck \"%1\" wird nicht unterstützt: erlaubt sind nur "
                                       "Namen von Kindelementen, getrennt durch \"/\".")
                            .arg(path));
  }
  const SepaXmlElement* at = &document;
  for (const QString& step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    const qsizetype colon = step.indexOf(QLatin1Char(':'));
    // "p:GrpHdr" has its colon at 1, so mid(2) looks up "GrpHdr".
    at = at->child(colon < 0 ? step : step.mid(colon + 1));
    if (!at) return {};
  }
  return at->stringValue();
}

}  // namespace platform::banking
