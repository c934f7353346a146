#include "platform/tables/XlsxWorkbook.h"

#include "platform/tables/SpreadsheetDates.h"
#include "platform/tables/TableSourceError.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace platform {
namespace {

using Token = QXmlStreamReader::TokenType;

// The folder of a part, with a trailing slash ("xl/" for "xl/workbook.xml").
QString folderOf(const QString& partName) { return partName.left(partName.lastIndexOf(QLatin1Char('/')) + 1); }

// A relationship target as a part name inside the package.
QString resolveTarget(const QString& sourceFolder, const QString& target) {
  QStringList parts;
  const QString joined = target.startsWith(QLatin1Char('/')) ? target.mid(1) : sourceFolder + target;
  for (const QString& part : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) {
      if (!parts.isEmpty()) parts.removeLast();
    } else if (part != QLatin1String(".")) {
      parts.append(part);
    }
  }
  return parts.join(QLatin1Char('/'));
}

struct Relationship {
  QString type;
  QString target;
};

// The relationships of a part, by id; none when the package has no such file.
QHash<QString, Relationship> readRelationships(const ZipPackage& package, const QString& partName) {
  const QString folder = folderOf(partName);
  const QString relsPart = folder + QStringLiteral("_rels/") + partName.mid(folder.size()) + QStringLiteral(".rels");
  QHash<QString, Relationship> relationships;
  if (!package.contains(relsPart)) return relationships;
  ZipXmlReader reader(package, relsPart);
  while (reader.readNext() != Token::EndDocument) {
    if (reader.xml().isStartElement() && reader.xml().name() == QLatin1String("Relationship")) {
      relationships.insert(reader.attribute("Id").toString(),
                           {reader.attribute("Type").toString(),
                            resolveTarget(folder, reader.attribute("Target").toString())});
    }
  }
  return relationships;
}

QString targetOfType(const QHash<QString, Relationship>& relationships, QLatin1String typeEnding) {
  for (const Relationship& relationship : relationships) {
    if (relationship.type.endsWith(typeEnding)) return relationship.target;
  }
  return {};
}

}  // namespace

QString decodeXlsxEscapes(const QString& text) {
  qsizetype at = text.indexOf(QLatin1String("_x"));
  if (at < 0) return text;
  const auto hexDigit = [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); };
  QString decoded = text.left(at);
  while (at < text.size()) {
    if (text[at] == u'_' && at + 7 <= text.size() && text[at + 1] == u'x' && text[at + 6] == u'_' &&
        std::all_of(text.begin() + at + 2, text.begin() + at + 6, hexDigit)) {
      decoded += QChar(char16_t(QStringView(text).sliced(at + 2, 4).toUShort(nullptr, 16)));
      at += 7;
    } else {
      decoded += text[at++];
    }
  }
  return decoded;
}

QString readStringItem(ZipXmlReader& reader) {
  const QString itemName = reader.xml().name().toString();
  QString text;
  QString run;  // the text of one <t>, decoded whole: an escape may span pieces of it
  int phoneticDepth = 0;
  bool inText = false;
  while (true) {
    const Token token = reader.readNext();
    if (token == Token::EndDocument) return text + decodeXlsxEscapes(run);
    const QStringView name = reader.xml().name();
    if (token == Token::StartElement) {
      if (name == QLatin1String("rPh")) ++phoneticDepth;
      inText = name == QLatin1String("t") && phoneticDepth == 0;
    } else if (token == Token::EndElement) {
      if (inText) {
        text += decodeXlsxEscapes(run);
        run.clear();
      }
      if (name == itemName) return text;
      if (name == QLatin1String("rPh")) --phoneticDepth;
      inText = false;
    } else if (token == Token::Characters && inText) {
      run += reader.xml().text();
    }
  }
}

XlsxWorkbook::XlsxWorkbook(const QString& path) : package_(path) {
  const auto packageRelationships = readRelationships(package_, QString());
  QString workbookPart = targetOfType(packageRelationships, QLatin1String("/officeDocument"));
  if (workbookPart.isEmpty()) workbookPart = QStringLiteral("xl/workbook.xml");
  if (!package_.contains(workbookPart)) fail(QStringLiteral("it holds no workbook"));
  readWorkbook(workbookPart);
}

void XlsxWorkbook::fail(const QString& reason) const { throw TableSourceError(package_.path(), reason); }

void XlsxWorkbook::readWorkbook(const QString& workbookPart) {
  const auto relationships = readRelationships(package_, workbookPart);
  {
    ZipXmlReader reader(package_, workbookPart);
    while (reader.readNext() != Token::EndDocument) {
      if (!reader.xml().isStartElement()) continue;
      const QStringView name = reader.xml().name();
      if (name == QLatin1String("workbookPr")) {
        const QStringView value = reader.attribute("date1904");
        dates1904_ = value == QLatin1String("1") || value == QLatin1String("true");
      } else if (name == QLatin1String("sheet")) {
        QString relationshipId;
        for (const QXmlStreamAttribute& attribute : reader.xml().attributes()) {
          if (attribute.name() == QLatin1String("id")) relationshipId = attribute.value().toString();
        }
        const auto relationship = relationships.constFind(relationshipId);
        if (relationship == relationships.cend()) {
          fail(QStringLiteral("the sheet \"%1\" has no part").arg(reader.attribute("name")));
        }
        const QStringView state = reader.attribute("state");
        sheets_.push_back({reader.attribute("name").toString(), relationship->target,
                           state == QLatin1String("hidden") || state == QLatin1String("veryHidden")});
      }
    }
  }
  const QString folder = folderOf(workbookPart);
  QString sharedStrings = targetOfType(relationships, QLatin1String("/sharedStrings"));
  if (sharedStrings.isEmpty()) sharedStrings = folder + QStringLiteral("sharedStrings.xml");
  if (package_.contains(sharedStrings)) readSharedStrings(sharedStrings);
  QString styles = targetOfType(relationships, QLatin1String("/styles"));
  if (styles.isEmpty()) styles = folder + QStringLiteral("styles.xml");
  if (package_.contains(styles)) readStyles(styles);
}

void XlsxWorkbook::readSharedStrings(const QString& partName) {
  ZipXmlReader reader(package_, partName);
  while (reader.readNext() != Token::EndDocument) {
    if (reader.xml().isStartElement() && reader.xml().name() == QLatin1String("si")) {
      sharedStrings_.append(readStringItem(reader));
    }
  }
}

void XlsxWorkbook::readStyles(const QString& partName) {
  std::map<int, QString> formatCodes;
  ZipXmlReader reader(package_, partName);
  bool inCellFormats = false;
  while (reader.readNext() != Token::EndDocument) {
    const QStringView name = reader.xml().name();
    if (reader.xml().isEndElement() && name == QLatin1String("cellXfs")) inCellFormats = false;
    if (!reader.xml().isStartElement()) continue;
    if (name == QLatin1String("numFmt")) {
      formatCodes[reader.attribute("numFmtId").toInt()] = reader.attribute("formatCode").toString();
    } else if (name == QLatin1String("cellXfs")) {
      inCellFormats = true;
    } else if (name == QLatin1String("xf") && inCellFormats) {
      const int formatId = reader.attribute("numFmtId").toInt();
      const auto code = formatCodes.find(formatId);
      const QString formatCode = code == formatCodes.end() ? QString() : code->second;
      dateStyles_.push_back(isDateNumberFormat(formatId, formatCode));
      paddedDigits_.push_back(zeroPaddedDigits(formatCode));
    }
  }
}

const XlsxWorkbook::Sheet& XlsxWorkbook::sheet(const QString& name) const {
  for (const Sheet& candidate : sheets_) {
    if (candidate.name == name) return candidate;
  }
  fail(QStringLiteral("the workbook has no sheet \"%1\"").arg(name));
}

const QString& XlsxWorkbook::sharedString(qsizetype index) const {
  if (index < 0 || index >= sharedStrings_.size()) fail(QStringLiteral("a cell refers to a shared string that is missing"));
  return sharedStrings_[index];
}

bool XlsxWorkbook::isDateStyle(qsizetype styleIndex) const {
  return styleIndex >= 0 && styleIndex < qsizetype(dateStyles_.size()) && dateStyles_[size_t(styleIndex)];
}

int XlsxWorkbook::paddedDigits(qsizetype styleIndex) const {
  return styleIndex >= 0 && styleIndex < qsizetype(paddedDigits_.size()) ? paddedDigits_[size_t(styleIndex)] : 0;
}

}  // namespace platform
