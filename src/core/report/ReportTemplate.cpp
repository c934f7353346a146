/*
 * Reads report templates from XML and writes them back. LoadFromFile hands the file's bytes to
 * Parse, which runs a Parser over them: it collects the page and the bands, splits the texts into
 * parts with ParseSource, and checks the data set names once everything is read. Whatever it
 * refuses ends in an EReportError, so a caller never receives a half-read template. ToXml goes the
 * other way and turns the parts back into bracketed text with Source. Both directions share the
 * root element's name and the table of band names, so a change to either affects reading and
 * writing alike.
 */
#include "core/report/ReportTemplate.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <optional>

namespace report {

namespace {

const QString kRootElement = QStringLiteral("ZahloraReport");

struct BandName {
  const char* name;
  TReportBandKind kind;
};
// Used in both directions: readBand looks up the kind by name, BandKindName the name by kind. A
// kind without an entry here would be written with an empty name, which readBand refuses.
constexpr BandName kBandNames[] = {
    {"ReportTitle", TReportBandKind::ReportTitle},   {"PageHeader", TReportBandKind::PageHeader},
    {"MasterData", TReportBandKind::MasterData},     {"DetailData", TReportBandKind::DetailData},
    {"DetailFooter", TReportBandKind::DetailFooter}, {"PageFooter", TReportBandKind::PageFooter},
};

TReportTextPart literal(const QString& text) {
  TReportTextPart part;
  part.literal = text;
  return part;
}

// Expects a match whose first group is the data set and whose second is the field; the field and
// sum patterns in ParseSource both keep to this.
TReportTextPart dataSetPart(TReportTextPart::Kind kind, const QRegularExpressionMatch& match) {
  TReportTextPart part;
  part.kind = kind;
  part.dataSet = match.captured(1);
  part.field = match.captured(2);
  return part;
}

bool repeatsForRows(TReportBandKind kind) {
  return kind == TReportBandKind::MasterData || kind == TReportBandKind::DetailData;
}

// Reads one document in a single forward pass, so an object is good for one run(). Each read
// function is entered on its start element and must leave the reader on the matching end element;
// otherwise the loops over readNextStartElement would take a nested element for a sibling.
class Parser {
 public:
  Parser(const QByteArray& xml, const QString& source) : reader_(xml), source_(source) {}

  TReportTemplate run() {
    if (!reader_.readNextStartElement()) fail(QStringLiteral("it is no XML file"));
    if (reader_.name() != kRootElement) fail(QStringLiteral("it is no report template of this program"));
    while (reader_.readNextStartElement()) {
      if (reader_.name() == u"Page")
        readPage();
      else if (reader_.name() == u"Band")
        readBand();
      else
        fail(QStringLiteral("unknown element \"%1\"").arg(reader_.name()));
    }
    // readNextStartElement returns false both at the end of the parent and on malformed XML, so a
    // broken file is told from a finished one only here.
    if (reader_.hasError()) fail(reader_.errorString());
    // Has to wait for the last band, because a text may name a data set that a later band
    // introduces.
    checkPlaceholders();
    return result_;
  }

 private:
  [[noreturn]] void fail(const QString& reason) const {
    QString where;
    if (reader_.lineNumber() > 0) where = QStringLiteral(" (line %1)").arg(reader_.lineNumber());
    throw EReportError(
        QStringLiteral("The report template \"%1\" cannot be used: %2%3.").arg(source_, reason, where));
  }

  // An absent attribute and an empty one count as the same: an error when required, otherwise
  // nullopt, so that the caller picks the default. Text that is present but no number fails even
  // for an optional attribute.
  std::optional<double> number(const char* name, bool required, bool mayBeNegative = false) const {
    const QStringView text = reader_.attributes().value(QLatin1String(name));
    if (text.isEmpty()) {
      if (required) fail(QStringLiteral("<%1> lacks the attribute \"%2\"").arg(reader_.name(), QLatin1String(name)));
      return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    // No page or item is ten metres large: a larger number is damage, and
    // would overflow the layout's integer device units.
    constexpr double kLargestMm = 10000;
    // The conversion accepts "nan" and "inf". A NaN would slip through both comparisons, since
    // each is false for it, so it needs the finiteness test.
    if (!ok || !std::isfinite(value) || std::fabs(value) > kLargestMm || (!mayBeNegative && value < 0))
      fail(QStringLiteral("\"%1\" is no valid value for \"%2\" of <%3>").arg(text, QLatin1String(name), reader_.name()));
    return value;
  }

  void readPage() {
    TReportTemplate& t = result_;
    // value() always finds a number here, because a required attribute that is missing has already
    // thrown.
    t.pageSizeMm = QSizeF(number("width", true).value(), number("height", true).value());
    // Zero passes number(), so a page with a width or height of 0 is caught here.
    if (t.pageSizeMm.isEmpty()) fail(QStringLiteral("the page has no size"));
    // A margin left out of the Page element becomes 0, not the default of the template struct.
    // Those defaults stay in force only when the file has no Page element, whereas the font and
    // line width below keep theirs when their attribute is missing.
    t.marginsMm = QMarginsF(number("left", false).value_or(0), number("top", false).value_or(0),
                            number("right", false).value_or(0), number("bottom", false).value_or(0));
    const QString font = reader_.attributes().value(QLatin1String("font")).toString();
    if (!font.isEmpty()) t.fontFamily = font;
    t.lineWidthMm = number("lineWidth", false).value_or(t.lineWidthMm);
    reader_.skipCurrentElement();
  }

  void readBand() {
    TReportBand band;
    const QStringView kindName = reader_.attributes().value(QLatin1String("kind"));
    bool known = false;
    for (const BandName& b : kBandNames) {
      if (kindName == QLatin1String(b.name)) {
        band.kind = b.kind;
        known = true;
      }
    }
    if (!known) fail(QStringLiteral("unknown band \"%1\"").arg(kindName));
    // Keeps at most one band of each kind. The band being read joins the result only at the end,
    // so this finds earlier ones only.
    if (result_.Band(band.kind)) fail(QStringLiteral("the band \"%1\" appears twice").arg(kindName));
    band.heightMm = number("height", true).value();
    band.dataSet = reader_.attributes().value(QLatin1String("dataSet")).toString();
    if (repeatsForRows(band.kind) && band.dataSet.isEmpty())
      fail(QStringLiteral("the band \"%1\" names no data set").arg(kindName));
    while (reader_.readNextStartElement()) {
      if (reader_.name() == u"Text")
        band.texts.push_back(readText());
      else if (reader_.name() == u"Line")
        band.lines.push_back(readLine());
      else
        fail(QStringLiteral("unknown element \"%1\"").arg(reader_.name()));
    }
    result_.bands.push_back(std::move(band));
  }

  TReportText readText() {
    TReportText text;
    text.topLeftMm = QPointF(number("left", true).value(), number("top", true).value());
    text.widthMm = number("width", false).value_or(0);
    text.heightMm = number("height", false).value_or(0);
    text.fontFamily = reader_.attributes().value(QLatin1String("font")).toString();
    text.fontSizePt = number("size", false).value_or(text.fontSizePt);
    if (text.fontSizePt <= 0) fail(QStringLiteral("a text has no size"));
    // Anything but exactly "true" means not bold and raises no error, unlike an unknown alignment
    // below.
    text.bold = reader_.attributes().value(QLatin1String("bold")) == u"true";
    const QStringView align = reader_.attributes().value(QLatin1String("align"));
    if (align == u"right")
      text.alignment = Qt::AlignRight;
    else if (align == u"center")
      text.alignment = Qt::AlignHCenter;
    else if (!align.isEmpty() && align != u"left")
      fail(QStringLiteral("unknown alignment \"%1\"").arg(align));
    // Noted before the content is read, which moves the reader to the closing tag. For a text over
    // several lines the message would otherwise name its last line. The attributes are read
    // beforehand for the same reason.
    const int line = int(reader_.lineNumber());
    const QString content = reader_.readElementText();
    try {
      text.parts = TReportText::ParseSource(content, source_);
    } catch (const EReportError& e) {
      throw EReportError(e.Message().chopped(1) + QStringLiteral(" (line %1).").arg(line));
    }
    return text;
  }

  TReportLine readLine() {
    TReportLine line;
    line.fromMm = QPointF(number("x1", true).value(), number("y1", true).value());
    line.toMm = QPointF(number("x2", true).value(), number("y2", true).value());
    line.widthMm = number("width", false).value_or(0);
    reader_.skipCurrentElement();
    return line;
  }

  // Every placeholder names a data set whose rows a band repeats.
  void checkPlaceholders() const {
    // Names are compared with case here: a band for "AccountData" does not cover a placeholder for
    // "accountdata". Literals, dates and page numbers have an empty data set name and are passed
    // over.
    QStringList dataSets;
    for (const TReportBand& band : result_.bands) {
      if (repeatsForRows(band.kind)) dataSets.append(band.dataSet);
    }
    for (const TReportBand& band : result_.bands) {
      for (const TReportText& text : band.texts) {
        for (const TReportTextPart& part : text.parts) {
          if (!part.dataSet.isEmpty() && !dataSets.contains(part.dataSet)) {
            throw EReportError(
                QStringLiteral("The report template \"%1\" cannot be used: no band shows the data set \"%2\".")
                    .arg(source_, part.dataSet));
          }
        }
      }
    }
  }

  QXmlStreamReader reader_;
  QString source_;
  TReportTemplate result_;
};

}  // namespace

// Walks over the bracketed pieces and keeps in `at` the end of the last one, so that the text
// between two of them becomes a literal. "Page [Page#] of [TotalPages#]" gives the literal "Page
// ", a page number, the literal " of " and the page total. An empty text gives no parts.
std::vector<TReportTextPart> TReportText::ParseSource(const QString& text, const QString& source) {
  // Matches a pair of brackets with no bracket inside. A lone "[" therefore stays literal text,
  // but a closed pair is always taken for a placeholder and cannot be used as plain text.
  static const QRegularExpression placeholder(QStringLiteral(R"re(\[([^\[\]]*)\])re"));
  static const QRegularExpression field(QStringLiteral(R"re(^(\w+)\."([^"]+)"$)re"));
  static const QRegularExpression sum(QStringLiteral(R"re(^SUM\((\w+)\."([^"]+)"\)$)re"));
  std::vector<TReportTextPart> parts;
  qsizetype at = 0;
  for (const QRegularExpressionMatch& m : placeholder.globalMatch(text)) {
    if (m.capturedStart() > at) parts.push_back(literal(text.mid(at, m.capturedStart() - at)));
    // Blanks just inside the brackets are dropped: "[ Date ]" is accepted, and Source writes it
    // back as "[Date]".
    const QString inner = m.captured(1).trimmed();
    TReportTextPart part;
    if (inner == u"Date") {
      part.kind = TReportTextPart::Kind::Date;
    } else if (inner == u"Page#") {
      part.kind = TReportTextPart::Kind::PageNumber;
    } else if (inner == u"TotalPages#") {
      part.kind = TReportTextPart::Kind::TotalPages;
    } else if (const auto f = field.match(inner); f.hasMatch()) {
      part = dataSetPart(TReportTextPart::Kind::Field, f);
    } else if (const auto s = sum.match(inner); s.hasMatch()) {
      part = dataSetPart(TReportTextPart::Kind::Sum, s);
    } else {
      throw EReportError(QStringLiteral("The report template \"%1\" cannot be used: unknown placeholder \"%2\".")
                             .arg(source, m.captured(0)));
    }
    parts.push_back(part);
    at = m.capturedEnd();
  }
  if (at < text.size()) parts.push_back(literal(text.mid(at)));
  return parts;
}

// The inverse of ParseSource: parsing the result of a parsed text again gives the same parts. A
// new kind of part needs a case here and a branch there.
QString TReportText::Source() const {
  QString result;
  for (const TReportTextPart& part : parts) {
    switch (part.kind) {
      case TReportTextPart::Kind::Literal: result += part.literal; break;
      case TReportTextPart::Kind::Field:
        result += QStringLiteral("[%1.\"%2\"]").arg(part.dataSet, part.field);
        break;
      case TReportTextPart::Kind::Sum:
        result += QStringLiteral("[SUM(%1.\"%2\")]").arg(part.dataSet, part.field);
        break;
      case TReportTextPart::Kind::Date: result += QStringLiteral("[Date]"); break;
      case TReportTextPart::Kind::PageNumber: result += QStringLiteral("[Page#]"); break;
      case TReportTextPart::Kind::TotalPages: result += QStringLiteral("[TotalPages#]"); break;
    }
  }
  return result;
}

QString BandKindName(TReportBandKind kind) {
  for (const BandName& b : kBandNames) {
    if (b.kind == kind) return QLatin1String(b.name);
  }
  return QString();
}

namespace {

// Numbers as the parser reads them: a decimal point, no exponent, and as
// many digits as read the same number back, so that whatever was loaded
// can be saved (a fixed three decimals made 0.0004 mm a refused 0).
QString mm(double value) { return QString::number(value, 'f', QLocale::FloatingPointShortest); }

}  // namespace

QByteArray TReportTemplate::ToXml() const {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(2);
  w.writeStartDocument();
  w.writeStartElement(kRootElement);
  w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
  // The attributes written next still belong to this empty element; the writer closes it when
  // something else follows.
  w.writeEmptyElement(QStringLiteral("Page"));
  w.writeAttribute(QStringLiteral("width"), mm(pageSizeMm.width()));
  w.writeAttribute(QStringLiteral("height"), mm(pageSizeMm.height()));
  w.writeAttribute(QStringLiteral("left"), mm(marginsMm.left()));
  w.writeAttribute(QStringLiteral("top"), mm(marginsMm.top()));
  w.writeAttribute(QStringLiteral("right"), mm(marginsMm.right()));
  w.writeAttribute(QStringLiteral("bottom"), mm(marginsMm.bottom()));
  w.writeAttribute(QStringLiteral("font"), fontFamily);
  w.writeAttribute(QStringLiteral("lineWidth"), mm(lineWidthMm));
  for (const TReportBand& band : bands) {
    w.writeStartElement(QStringLiteral("Band"));
    w.writeAttribute(QStringLiteral("kind"), BandKindName(band.kind));
    if (!band.dataSet.isEmpty()) w.writeAttribute(QStringLiteral("dataSet"), band.dataSet);
    w.writeAttribute(QStringLiteral("height"), mm(band.heightMm));
    for (const TReportText& text : band.texts) {
      w.writeStartElement(QStringLiteral("Text"));
      w.writeAttribute(QStringLiteral("left"), mm(text.topLeftMm.x()));
      w.writeAttribute(QStringLiteral("top"), mm(text.topLeftMm.y()));
      // Values that stand for "not set" are left out, here and for the font, bold, alignment and
      // line width below, because the parser gives the same value for a missing attribute.
      if (text.widthMm > 0) w.writeAttribute(QStringLiteral("width"), mm(text.widthMm));
      if (text.heightMm > 0) w.writeAttribute(QStringLiteral("height"), mm(text.heightMm));
      if (!text.fontFamily.isEmpty()) w.writeAttribute(QStringLiteral("font"), text.fontFamily);
      w.writeAttribute(QStringLiteral("size"), mm(text.fontSizePt));
      if (text.bold) w.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
      if (text.alignment == Qt::AlignRight) w.writeAttribute(QStringLiteral("align"), QStringLiteral("right"));
      if (text.alignment == Qt::AlignHCenter) w.writeAttribute(QStringLiteral("align"), QStringLiteral("center"));
      w.writeCharacters(text.Source());
      w.writeEndElement();
    }
    for (const TReportLine& line : band.lines) {
      w.writeEmptyElement(QStringLiteral("Line"));
      w.writeAttribute(QStringLiteral("x1"), mm(line.fromMm.x()));
      w.writeAttribute(QStringLiteral("y1"), mm(line.fromMm.y()));
      w.writeAttribute(QStringLiteral("x2"), mm(line.toMm.x()));
      w.writeAttribute(QStringLiteral("y2"), mm(line.toMm.y()));
      if (line.widthMm > 0) w.writeAttribute(QStringLiteral("width"), mm(line.widthMm));
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndDocument();
  return out;
}

// The pointer refers into `bands`, so it is valid only until that vector changes or the template
// goes away. Null means that the template has no such band.
const TReportBand* TReportTemplate::Band(TReportBandKind kind) const {
  for (const TReportBand& band : bands) {
    if (band.kind == kind) return &band;
  }
  return nullptr;
}

TReportTemplate TReportTemplate::Parse(const QByteArray& xml, const QString& source) {
  return Parser(xml, source).run();
}

TReportTemplate TReportTemplate::LoadFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw EReportError(
        QStringLiteral("The report template \"%1\" cannot be opened: %2.").arg(path, file.errorString()));
  }
  // The path doubles as the source name that the parser's messages quote.
  return Parse(file.readAll(), path);
}

}  // namespace report
