/*
 * Converts contact records to an XML document and back. Writing nests properties, bank parameters
 * with their segment, and accounts under a versioned root; the write helpers share one
 * QXmlStreamWriter, so each opened element has to be closed by the function that opened it.
 * Reading passes one QXmlStreamReader down through the read functions. Each is entered on a start
 * tag and must return with that element's end tag consumed, because the caller's loop continues
 * from there. Elements with unknown names are skipped, and syntax errors stay in the reader until
 * they are checked once at the end.
 */
#include "platform/banking/ContactStoreXml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace platform::banking {

namespace {

// The attribute's name records the type: byte arrays go out as Base64 under "bytes", because raw
// bytes need not be legal XML text, and other types as their string under "value". A number
// therefore comes back as text: 5 is written as value="5" and read as the string "5". An invalid
// variant writes neither attribute. Call this while the start tag is still open, before any child
// element.
void writeValue(QXmlStreamWriter& xml, const QVariant& value) {
  if (!value.isValid()) return;
  if (value.typeId() == QMetaType::QByteArray) {
    xml.writeAttribute(QStringLiteral("bytes"), QString::fromLatin1(value.toByteArray().toBase64()));
  } else {
    xml.writeAttribute(QStringLiteral("value"), value.toString());
  }
}

// Tests for the presence of an attribute, not its content, so an empty string or an empty byte
// array stays a valid value and differs from one that was never set, which comes back as an
// invalid variant.
QVariant readValue(const QXmlStreamAttributes& attributes) {
  if (attributes.hasAttribute(QStringLiteral("bytes"))) {
    return QByteArray::fromBase64(attributes.value(QStringLiteral("bytes")).toLatin1());
  }
  if (attributes.hasAttribute(QStringLiteral("value"))) return attributes.value(QStringLiteral("value")).toString();
  return {};
}

void writeSegment(QXmlStreamWriter& xml, const BACSegment& segment) {
  xml.writeStartElement(QStringLiteral("segment"));
  xml.writeAttribute(QStringLiteral("code"), segment.Code());
  xml.writeAttribute(QStringLiteral("version"), QString::number(segment.Version()));
  xml.writeAttribute(QStringLiteral("number"), QString::number(segment.Number()));
  xml.writeAttribute(QStringLiteral("reference"), QString::number(segment.Reference()));
  for (const BACSegment::Element& element : segment.Elements()) {
    xml.writeStartElement(QStringLiteral("element"));
    xml.writeAttribute(QStringLiteral("name"), element.name);
    // The element's own attributes must be written before the first sub-element, since the writer
    // accepts attributes only directly after a start tag.
    writeValue(xml, element.value);
    for (const BACSegment::SubElement& sub : element.subElements) {
      xml.writeStartElement(QStringLiteral("sub"));
      xml.writeAttribute(QStringLiteral("name"), sub.name);
      writeValue(xml, sub.value);
      xml.writeEndElement();
    }
    xml.writeEndElement();
  }
  xml.writeEndElement();
}

void writeAccount(QXmlStreamWriter& xml, const AccountRecord& account) {
  xml.writeStartElement(QStringLiteral("account"));
  xml.writeAttribute(QStringLiteral("number"), account.accountNumber);
  xml.writeAttribute(QStringLiteral("subAccount"), account.subAccountFeature);
  xml.writeAttribute(QStringLiteral("country"), account.countryCode);
  xml.writeAttribute(QStringLiteral("bankCode"), account.bankCode);
  xml.writeAttribute(QStringLiteral("currency"), account.currency);
  xml.writeAttribute(QStringLiteral("holder"), account.holderName);
  xml.writeAttribute(QStringLiteral("holder2"), account.holderName2);
  xml.writeAttribute(QStringLiteral("type"), account.accountType);
  xml.writeAttribute(QStringLiteral("ibanBicAvailable"), account.ibanBicAvailable ? QStringLiteral("1") : QStringLiteral("0"));
  xml.writeAttribute(QStringLiteral("iban"), account.iban);
  xml.writeAttribute(QStringLiteral("bic"), account.bic);
  for (auto it = account.parameterVersions.cbegin(); it != account.parameterVersions.cend(); ++it) {
    // An empty element takes no writeEndElement; the attributes that follow still belong to it,
    // and the next element written closes its tag.
    xml.writeEmptyElement(QStringLiteral("parameter"));
    xml.writeAttribute(QStringLiteral("code"), it.key());
    xml.writeAttribute(QStringLiteral("version"), QString::number(it.value()));
  }
  xml.writeEndElement();
}

// A missing or non-numeric attribute yields 0 without any error, so damaged numbers do not make
// the file unparsable here.
int intAttribute(const QXmlStreamAttributes& attributes, const QString& name) {
  return attributes.value(name).toInt();
}

QString textAttribute(const QXmlStreamAttributes& attributes, const QString& name) {
  return attributes.value(name).toString();
}

BACSegment readSegment(QXmlStreamReader& xml) {
  // The reader's attributes belong to its current token, so they are copied before the loop moves
  // it to the children.
  const QXmlStreamAttributes attributes = xml.attributes();
  BACSegment segment(textAttribute(attributes, QStringLiteral("code")), intAttribute(attributes, QStringLiteral("version")),
                     intAttribute(attributes, QStringLiteral("number")),
                     intAttribute(attributes, QStringLiteral("reference")));
  while (xml.readNextStartElement()) {
    if (xml.name() != QLatin1String("element")) {
      xml.skipCurrentElement();
      continue;
    }
    // Name and value have to be taken now, because the inner loop moves the reader on to the
    // sub-elements.
    BACSegment::Element element{textAttribute(xml.attributes(), QStringLiteral("name")), readValue(xml.attributes()), {}};
    while (xml.readNextStartElement()) {
      if (xml.name() == QLatin1String("sub")) {
        element.subElements.append({textAttribute(xml.attributes(), QStringLiteral("name")), readValue(xml.attributes())});
      }
      // Runs for "sub" as well, to consume its end tag. Without it the next readNextStartElement
      // would meet that end tag, return false and end the loop after the first sub-element.
      xml.skipCurrentElement();
    }
    segment.AppendElement(element);
  }
  return segment;
}

AccountRecord readAccount(QXmlStreamReader& xml) {
  const QXmlStreamAttributes a = xml.attributes();
  AccountRecord account;
  account.accountNumber = textAttribute(a, QStringLiteral("number"));
  account.subAccountFeature = textAttribute(a, QStringLiteral("subAccount"));
  account.countryCode = textAttribute(a, QStringLiteral("country"));
  account.bankCode = textAttribute(a, QStringLiteral("bankCode"));
  account.currency = textAttribute(a, QStringLiteral("currency"));
  account.holderName = textAttribute(a, QStringLiteral("holder"));
  account.holderName2 = textAttribute(a, QStringLiteral("holder2"));
  account.accountType = textAttribute(a, QStringLiteral("type"));
  // Exactly "1" means true; a missing attribute or any other text reads as false.
  account.ibanBicAvailable = a.value(QStringLiteral("ibanBicAvailable")) == QLatin1String("1");
  account.iban = textAttribute(a, QStringLiteral("iban"));
  account.bic = textAttribute(a, QStringLiteral("bic"));
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("parameter")) {
      account.parameterVersions.insert(textAttribute(xml.attributes(), QStringLiteral("code")),
                                       intAttribute(xml.attributes(), QStringLiteral("version")));
    }
    xml.skipCurrentElement();
  }
  return account;
}

// Accepts the children in any order and sorts them by element name into the record's three lists,
// keeping document order within each list.
ContactRecord readContact(QXmlStreamReader& xml) {
  ContactRecord contact;
  contact.id = textAttribute(xml.attributes(), QStringLiteral("id"));
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("property")) {
      contact.properties.append(
          {textAttribute(xml.attributes(), QStringLiteral("name")), textAttribute(xml.attributes(), QStringLiteral("value"))});
      xml.skipCurrentElement();
    } else if (xml.name() == QLatin1String("bankParameter")) {
      BankParameter parameter;
      parameter.listedVersion = intAttribute(xml.attributes(), QStringLiteral("listedVersion"));
      while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("segment")) {
          // readSegment already consumes the segment's end tag, so skipping here would swallow
          // whatever follows. If a bankParameter held several segments, the last would win; with
          // none, the default segment remains.
          parameter.segment = readSegment(xml);
        } else {
          xml.skipCurrentElement();
        }
      }
      contact.bankParameters.append(parameter);
    } else if (xml.name() == QLatin1String("account")) {
      contact.accounts.append(readAccount(xml));
    } else {
      xml.skipCurrentElement();
    }
  }
  return contact;
}

}  // namespace

// Writes with the current kContactStoreVersion, whatever version the contacts were read from. An
// empty list still gives a valid document with an empty root, which ContactsFromXml reads as
// Parsed with no contacts.
QByteArray ContactsToXml(const QList<ContactRecord>& contacts) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("contacts"));
  xml.writeAttribute(QStringLiteral("version"), QString::number(kContactStoreVersion));
  for (const ContactRecord& contact : contacts) {
    xml.writeStartElement(QStringLiteral("contact"));
    xml.writeAttribute(QStringLiteral("id"), contact.id);
    for (const auto& [name, value] : contact.properties) {
      xml.writeEmptyElement(QStringLiteral("property"));
      xml.writeAttribute(QStringLiteral("name"), name);
      xml.writeAttribute(QStringLiteral("value"), value);
    }
    for (const BankParameter& parameter : contact.bankParameters) {
      xml.writeStartElement(QStringLiteral("bankParameter"));
      xml.writeAttribute(QStringLiteral("listedVersion"), QString::number(parameter.listedVersion));
      writeSegment(xml, parameter.segment);
      xml.writeEndElement();
    }
    for (const AccountRecord& account : contact.accounts) writeAccount(xml, account);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return bytes;
}

// Reports failure through the outcome instead of throwing; contacts are filled only when the
// outcome stays at its default, Parsed.
ParsedContacts ContactsFromXml(const QByteArray& bytes) {
  ParsedContacts parsed;
  QXmlStreamReader xml(bytes);
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("contacts")) {
    parsed.outcome = ParsedContacts::Outcome::Unparsable;
    return parsed;
  }
  bool numeric = false;
  // The version starts at 1, so a missing attribute, text such as "x" and the number 0 all count
  // as unparsable.
  parsed.version = xml.attributes().value(QStringLiteral("version")).toInt(&numeric);
  if (!numeric || parsed.version < 1) {
    parsed.outcome = ParsedContacts::Outcome::Unparsable;
    return parsed;
  }
  // Decided before any contact is read, so a newer layout is never interpreted by these rules. A
  // root with version 2 gives NewerVersion, version 2 and an empty list, even if the rest of the
  // document is malformed.
  if (parsed.version > kContactStoreVersion) {
    parsed.outcome = ParsedContacts::Outcome::NewerVersion;
    return parsed;
  }
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("contact")) {
      parsed.contacts.append(readContact(xml));
    } else {
      xml.skipCurrentElement();
    }
  }
  // Whatever follows the root must be well-formed too.
  while (!xml.atEnd()) xml.readNext();
  // A syntax error makes readNextStartElement return false at every level, so the nested loops
  // unwind as if their elements had ended and may leave a half-filled contact in the list.
  // Clearing it makes the result all or nothing.
  if (xml.hasError()) {
    parsed.outcome = ParsedContacts::Outcome::Unparsable;
    parsed.contacts.clear();
  }
  return parsed;
}

}  // namespace platform::banking
