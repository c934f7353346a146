/*
 * Keeps settings as an XML document in memory and, apart from that, writes simple XML straight to
 * an output. The DOM helpers turn values into child elements or attributes; the options store
 * tracks a position in the document (current_ plus the section names in missing_) and hands the
 * node there to the helpers. Loading replaces the whole document, writes change it in memory only,
 * and Flush puts it in the file. A file that cannot be parsed must be moved aside before Flush may
 * write. The element functions at the end share only the writer passed to them, which remembers
 * whether the last start tag is still open.
 */
#include "common/settings/VantoXMLUtils.h"

#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/shell/Nuvex.h"
#include "common/support/VantoUtils.h"
#include "common/support/VantoVersion.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/PrivateFolder.h"
#include "platform/WinError.h"

#include <QDomText>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

QString FloatToStrInvariant(double Value) { return FloatToTextWithDot(Value); }

// NaN is the fallback handed to ParseFloat and serves as the mark of failure, so a text that
// itself yielded NaN would raise as well.
double StrToFloatInvariant(const QString& Text) {
  const double value = ParseFloat(Text, QLatin1Char('.'), std::numeric_limits<double>::quiet_NaN());
  if (std::isnan(value)) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
  return value;
}

// ---------------------------------------------------------------------------
// TVantoXMLDomElement

namespace {

const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");
const QString kString = QStringLiteral("String");
const QString kType = QStringLiteral("Type");

// A value XML 1.0 cannot hold as text (a control character, U+FFFE, U+FFFF,
// a lone surrogate), or one of blanks only, which a parser drops, is stored
// escaped and marked Encoding="escaped": there "\uXXXX" stands for one UTF-16
// code unit and "\\" for a backslash. Every other value is stored as it is.
const QString kEncoding = QStringLiteral("Encoding");
const QString kEscaped = QStringLiteral("escaped");

// Judges one UTF-16 code unit. Both halves of a surrogate pair are refused here, so callers must
// step over valid pairs first.
bool isXmlChar(char16_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

// A high surrogate at the very end of the text is no pair; the size test comes before the look at
// i + 1. The index i itself must be valid.
bool isSurrogatePairAt(const QString& text, qsizetype i) {
  return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
}

// Empty text does not count as blank: it is stored as an element without a text node and reads
// back as empty, so it needs no escaping.
bool isBlankOnly(const QString& text) { return !text.isEmpty() && text.trimmed().isEmpty(); }

// A backslash alone is no reason to escape: a path such as C:\temp is stored as it is, without the
// Encoding mark, and is therefore not unescaped on reading.
bool needsEscaping(const QString& text) {
  if (isBlankOnly(text)) return true;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Steps over the low half, which isXmlChar would refuse when it is looked at alone.
    if (isSurrogatePairAt(text, i)) ++i;
    else if (!isXmlChar(text.at(i).unicode())) return true;
  }
  return false;
}

QString escaped(const QString& text) {
  const bool everyCharacter = isBlankOnly(text);
  QString out;
  out.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (!everyCharacter && isSurrogatePairAt(text, i)) {
      out += text.at(i);
      out += text.at(++i);
    } else if (c == u'\\') {
      out += QStringLiteral("\\\\");
    } else if (everyCharacter || !isXmlChar(c)) {
      // Pads to four hexadecimal digits, U+0001 giving 0001, because escapedCodeUnitAt accepts
      // exactly four.
      out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    } else {
      out += QChar(c);
    }
  }
  return out;
}

// Takes digits in both cases, although escaped writes lower case; -1 marks a character that is no
// hex digit.
int hexDigit(QChar c) {
  if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return c.unicode() - u'0';
  if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) return c.unicode() - u'a' + 10;
  if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) return c.unicode() - u'A' + 10;
  return -1;
}

// The code unit of "\uXXXX" at i, or -1.
int escapedCodeUnitAt(const QString& text, qsizetype i) {
  // The caller has already found the backslash at i. Six units must remain: the backslash, the "u"
  // and four digits.
  if (i + 6 > text.size() || text.at(i + 1) != QLatin1Char('u')) return -1;
  int value = 0;
  for (qsizetype k = i + 2; k < i + 6; ++k) {
    const int digit = hexDigit(text.at(k));
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Undoes escaped in one pass. A backslash that starts neither form is kept as it stands, also at
// the end of the text, so malformed input loses nothing and raises no error.
QString unescaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
      if (text.at(i + 1) == QLatin1Char('\\')) {
        out += QLatin1Char('\\');
        ++i;
        continue;
      }
      if (const int unit = escapedCodeUnitAt(text, i); unit >= 0) {
        out += QChar(char16_t(unit));
        // Five here and one from the loop pass the six units of the escape.
        i += 5;
        continue;
      }
    }
    out += text.at(i);
  }
  return out;
}

// Keeps a missing child (nullopt) apart from an empty one (an empty string), so that callers use
// their default only for the first.
std::optional<QString> childText(const QString& name, const QDomElement& node) {
  const QDomElement child = TVantoXMLDomElement::FindChild(name, node);
  if (child.isNull()) return std::nullopt;
  const QString text = TVantoXMLDomElement::GetNodeText(child);
  // Only the attribute decides about unescaping; the text alone cannot tell, since plain values
  // may hold backslashes too.
  return child.attribute(kEncoding) == kEscaped ? unescaped(text) : text;
}

// Stricter than XML in places: a colon is refused, as are an empty name, a leading digit and a
// space. "String0" passes, "0String" and "a:b" do not.
bool isXmlName(const QString& name) {
  static const QRegularExpression pattern(
      QStringLiteral("^[A-Za-z_\\x{00C0}-\\x{FFFD}][\\w.\\-\\x{00B7}-\\x{FFFD}]*$"));
  return pattern.match(name).hasMatch();
}

}  // namespace

// Default stands in for a missing child only. An element that is there but empty still goes to the
// conversion, as in the other typed reads.
bool TVantoXMLDomElement::ReadBool(const QString& Name, const QDomElement& Node, bool Default) {
  const std::optional<QString> text = childText(Name, Node);
  return text ? TOptionsReaderWriterBase::TextToBool(*text) : Default;
}

int TVantoXMLDomElement::ReadInteger(const QString& Name, const QDomElement& Node, int Default) {
  const std::optional<QString> text = childText(Name, Node);
  return text ? TOptionsReaderWriterBase::TextToInteger(*text) : Default;
}

qint64 TVantoXMLDomElement::ReadInt64(const QString& Name, const QDomElement& Node, qint64 Default) {
  const std::optional<QString> text = childText(Name, Node);
  return text ? TOptionsReaderWriterBase::TextToInt64(*text) : Default;
}

// Raises EConvertError when the child's text is not a number; TXMLOptionsReaderWriter::ReadFloat
// runs this inside Converted.
double TVantoXMLDomElement::ReadFloat(const QString& Name, const QDomElement& Node, double Default) {
  const std::optional<QString> text = childText(Name, Node);
  return text ? StrToFloatInvariant(*text) : Default;
}

QString TVantoXMLDomElement::ReadString(const QString& Name, const QDomElement& Node, const QString& Default) {
  return ReadWideString(Name, Node, Default);
}

QString TVantoXMLDomElement::ReadWideString(const QString& Name, const QDomElement& Node, const QString& Default) {
  return childText(Name, Node).value_or(Default);
}

// Entries are the children String0, String1 and so on, and reading ends at the first gap: with
// String0, String1 and String3 the list gets two entries. Whatever List held before is dropped,
// even when no entry is found.
void TVantoXMLDomElement::ReadStrings(QStringList& List, const QDomElement& Node) {
  List.clear();
  for (int i = 0;; ++i) {
    const std::optional<QString> text = childText(kString + QString::number(i), Node);
    if (!text) break;
    List.append(*text);
  }
}

void TVantoXMLDomElement::WriteBool(const QString& Name, QDomElement& Node, bool Value) {
  WriteWideString(Name, Node, Value ? kTrue : kFalse);
}

void TVantoXMLDomElement::WriteInteger(const QString& Name, QDomElement& Node, int Value) {
  WriteWideString(Name, Node, QString::number(Value));
}

void TVantoXMLDomElement::WriteInt64(const QString& Name, QDomElement& Node, qint64 Value) {
  WriteWideString(Name, Node, QString::number(Value));
}

void TVantoXMLDomElement::WriteFloat(const QString& Name, QDomElement& Node, double Value) {
  WriteWideString(Name, Node, FloatToStrInvariant(Value));
}

void TVantoXMLDomElement::WriteString(const QString& Name, QDomElement& Node, const QString& Value) {
  WriteWideString(Name, Node, Value);
}

// The other child-element writes end here, so this is the one place that decides about escaping.
// An existing child is reused, which keeps its place among its siblings.
void TVantoXMLDomElement::WriteWideString(const QString& Name, QDomElement& Node, const QString& Value) {
  QDomElement child = FindChild(Name, Node, true);
  if (needsEscaping(Value)) {
    SetNodeText(child, escaped(Value));
    child.setAttribute(kEncoding, kEscaped);
  } else {
    SetNodeText(child, Value);
    // The element may still carry the mark from an earlier value. Left there, a plain text with
    // backslashes would be unescaped on the next read.
    child.removeAttribute(kEncoding);
  }
}

// Looks at every kind of child node and compares names without regard to case; FindChild compares
// them exactly.
bool TVantoXMLDomElement::HasChild(const QString& Name, const QDomElement& Node) {
  for (QDomNode n = Node.firstChild(); !n.isNull(); n = n.nextSibling()) {
    if (n.nodeName().compare(Name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The first child of that name wins. A null Node has no children, so the result is a null element
// and the read helpers fall back to their defaults.
QDomElement TVantoXMLDomElement::FindChild(const QString& Name, const QDomElement& Node) {
  for (QDomNode n = Node.firstChild(); !n.isNull(); n = n.nextSibling()) {
    if (n.nodeName() == Name) return n.toElement();  // null when it is no element
  }
  return QDomElement();
}

// A null Node gives a null element even with Create, as there is no document to create the child
// in.
QDomElement TVantoXMLDomElement::FindChild(const QString& Name, QDomElement& Node, bool Create) {
  if (Node.isNull()) return QDomElement();
  for (QDomNode n = Node.firstChild(); !n.isNull(); n = n.nextSibling()) {
    if (n.nodeName() == Name) return n.toElement();
  }
  return Create ? AppendChild(Name, Node) : QDomElement();
}

// Attributes are no child nodes and survive. WriteStrings relies on this to keep the Type it has
// just set.
void TVantoXMLDomElement::RemoveChildren(QDomElement& Node) {
  while (!Node.lastChild().isNull()) Node.removeChild(Node.lastChild());
}

// Searches from the end and removes at most one node, so of several children with the same name
// the last goes and the others stay.
bool TVantoXMLDomElement::RemoveChild(QDomElement& Node, const QString& Name) {
  for (QDomNode n = Node.lastChild(); !n.isNull(); n = n.previousSibling()) {
    if (n.nodeName().compare(Name, Qt::CaseInsensitive) == 0) {
      Node.removeChild(n);
      return true;
    }
  }
  return false;
}

QDomElement TVantoXMLDomElement::AppendChild(const QString& Name, QDomElement& Node) {
  // An element name XML does not allow would make the whole file unreadable.
  if (!isXmlName(Name)) throw EVantoException(QStringLiteral("\"%1\" is no valid XML element name.").arg(Name));
  // QDom elements are handles to shared nodes: what the caller does with the returned element
  // changes the tree itself.
  QDomElement child = Node.ownerDocument().createElement(Name);
  Node.appendChild(child);
  return child;
}

// An attribute that is present but empty counts as missing and gives Default.
QString TVantoXMLDomElement::GetAttribute(const QString& Name, const QDomElement& Node, const QString& Default) {
  if (Node.isNull() || !Node.hasAttribute(Name)) return Default;
  const QString value = Node.attribute(Name);
  return value.isEmpty() ? Default : value;
}

// An empty attribute gives Default here, while ReadFloat passes the text of an empty child element
// on to the conversion.
double TVantoXMLDomElement::ReadFloatAttribute(const QString& Name, const QDomElement& Node, double Default) {
  if (Node.isNull() || !Node.hasAttribute(Name) || Node.attribute(Name).isEmpty()) return Default;
  return StrToFloatInvariant(Node.attribute(Name));
}

void TVantoXMLDomElement::WriteFloatAttribute(const QString& Name, QDomElement& Node, double Value) {
  SetAttribute(Name, Node, FloatToStrInvariant(Value));
}

void TVantoXMLDomElement::SetAttribute(const QString& Name, QDomElement& Node, const QString& Value) {
  Node.setAttribute(Name, Value);
}

// Replaces the whole content, nested elements included. Empty text leaves the element without
// children instead of adding an empty text node.
void TVantoXMLDomElement::SetNodeText(QDomElement& Node, const QString& Text) {
  RemoveChildren(Node);
  if (!Text.isEmpty()) Node.appendChild(Node.ownerDocument().createTextNode(Text));
}

QString TVantoXMLDomElement::GetNodeText(const QDomElement& Node) { return Node.text(); }

// ---------------------------------------------------------------------------
// TXMLOptionsReaderWriter

using Dom = TVantoXMLDomElement;

// The reset clears fileTime_ before LoadFile compares it with the time of the file. RootName
// matters only when the document has no root yet; see rootNode.
TXMLOptionsReaderWriter::TXMLOptionsReaderWriter(const QString& FileName, const QString& RootName)
    : fileName_(FileName), rootName_(RootName.isEmpty() ? ClassName() : RootName) {
  resetDocument();
  LoadFile();
}

// The cached nodes must go together with the document, or they would keep pointing into the old
// tree. corruptFileInPlace_ is left alone, so an unreadable file still in place stays protected
// from Flush after a reset.
void TXMLOptionsReaderWriter::resetDocument() {
  document_ = QDomDocument();
  root_ = QDomElement();
  current_ = QDomElement();
  missing_.clear();
  ClearFileTime(fileTime_);
  parseError_.clear();
}

// Reads the file again only when its time differs from that of the last load. A reload replaces
// the document, so changes not yet flushed are lost, and the section position returns to the top.
void TXMLOptionsReaderWriter::LoadFile() {
  FILETIME time;
  bool timeRead = false;
  if (TFile::Exists(fileName_)) {
    try {
      timeRead = TFile::GetTime(fileName_, time, dtLastChange);
    } catch (const Exception&) {
      timeRead = false;
    }
  }
  // Without a file, or when its time cannot be read, the current time takes its place in the
  // comparison.
  if (!timeRead) time = LocalDateTimeToFileTime(platform::Clock::current().now());
  if (CompareFileTime(time, fileTime_, kFileTimeTwoSeconds) == 0) return;
  resetDocument();
  readDocument();
  // After a parse error fileTime_ stays cleared, so the next LoadFile does not take the file for
  // already loaded.
  if (parseError_.isEmpty()) fileTime_ = time;
}

// A missing file is no error: the document stays empty and reads give their defaults.
void TXMLOptionsReaderWriter::readDocument() {
  if (!TFile::Exists(fileName_)) return;
  QFile file(fileName_);
  if (!file.open(QIODevice::ReadOnly)) {
    WriteEventLog(QStringLiteral("An error occured while opening the XML file \"%1\".").arg(fileName_) +
                      file.errorString(),
                  platform::EVENTLOG_WARNING_TYPE, 0);
    return;
  }
  QString message;
  int line = 0;
  int column = 0;
  // The false turns namespace processing off, so a name with a prefix is kept as one plain name.
  if (document_.setContent(&file, false, &message, &line, &column)) return;
  // Drops whatever the failed parse may have left, so that no half-read settings are used or
  // saved.
  document_ = QDomDocument();
  parseError_ = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
  // Closed before keepCorruptFile renames it, because some systems refuse to rename an open file.
  file.close();
  keepCorruptFile();
}

// The unreadable file goes aside, never overwritten, so that nothing the
// user may still need is lost.
bool TXMLOptionsReaderWriter::keepCorruptFile() {
  const QString kept = fileName_ + QStringLiteral(".corrupt");
  // Set before the rename is tried: when that fails the flag stays true, and Flush tries again
  // before it writes anything.
  corruptFileInPlace_ = TFile::Exists(fileName_);
  if (!corruptFileInPlace_) return true;  // gone meanwhile: nothing to keep
  if (std::rename(QFile::encodeName(fileName_).constData(), QFile::encodeName(kept).constData()) != 0) {
    WriteEventLog(QStringLiteral("The settings file \"%1\" could not be read (%2) and could not be kept as \"%3\"; "
                                 "it is not overwritten.")
                      .arg(fileName_, parseError_, kept),
                  platform::EVENTLOG_WARNING_TYPE, 0);
    return false;
  }
  WriteEventLog(QStringLiteral("The settings file \"%1\" could not be read (%2). It was kept as \"%3\"; the "
                               "settings start from their defaults.")
                    .arg(fileName_, parseError_, kept),
                platform::EVENTLOG_WARNING_TYPE, 0);
  corruptFileInPlace_ = false;
  return true;
}

// Only logs. Flush neither raises nor returns a result, so its caller does not learn of the
// failure; the document stays in memory and a later Flush can try again.
void TXMLOptionsReaderWriter::reportSaveFailure(const QString& Reason) {
  const QString text = QStringLiteral("The settings could not be saved to \"%1\": %2").arg(fileName_, Reason);
  WriteEventLog(text, platform::EVENTLOG_ERROR_TYPE, 0);
  DebugLog(text);
}

// Expects forward slashes: for //server/share/a.xml, mid(2) drops the leading two and the first
// section is "server". A UNC path that names this computer is not remote.
bool TXMLOptionsReaderWriter::IsRemote() const {
  if (!IsUNCPath(fileName_)) return false;
  const QString server = fileName_.mid(2).section(QLatin1Char('/'), 0, 0);
  return server.compare(GetComputerNameText(), Qt::CaseInsensitive) != 0;
}

namespace {

// The document's attributes are kept unordered; the file lists the
// settings' own first, in the order they are written, the rest by name.
QStringList attributeNamesInFileOrder(const QDomElement& element) {
  static const QStringList first = {QStringLiteral("Version"), QStringLiteral("AppVersion"), kType};
  const QDomNamedNodeMap attributes = element.attributes();
  QStringList names;
  for (int i = 0; i < attributes.count(); ++i) names << attributes.item(i).nodeName();
  // Listed names rank by their position, 0 to 2, and all others rank 3 and are then sorted by
  // name. The attributes b, Type, a, Version come out as Version, Type, a, b, so unchanged
  // settings give the same text each time.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const qsizetype ra = first.contains(a) ? first.indexOf(a) : first.size();
    const qsizetype rb = first.contains(b) ? first.indexOf(b) : first.size();
    return ra != rb ? ra < rb : a < b;
  });
  return names;
}

// A parser reads a line break CR LF or a lone CR as LF; a character
// reference keeps the CR.
void writeText(QXmlStreamWriter& writer, const QString& text) {
  // Each border between two pieces stands for one CR. "a", CR, LF, "b" splits into "a" and LF with
  // "b", and the reference for character 13 is written between them.
  const QStringList pieces = text.split(QLatin1Char('\r'));
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (i > 0) writer.writeEntityReference(QStringLiteral("#13"));
    if (!pieces[i].isEmpty()) writer.writeCharacters(pieces[i]);
  }
}

// Walks the tree depth first, children in document order. Node kinds not named here, such as
// processing instructions, are left out of the file.
void writeDomNode(QXmlStreamWriter& writer, const QDomNode& node) {
  if (node.isElement()) {
    const QDomElement element = node.toElement();
    writer.writeStartElement(element.tagName());
    for (const QString& name : attributeNamesInFileOrder(element)) writer.writeAttribute(name, element.attribute(name));
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
      writeDomNode(writer, child);
    }
    writer.writeEndElement();
  } else if (node.isCDATASection()) {
    writer.writeCDATA(node.nodeValue());
  } else if (node.isText()) {
    writeText(writer, node.nodeValue());
  } else if (node.isComment()) {
    writer.writeComment(node.nodeValue());
  }
}

}  // namespace

// Builds the whole file in memory, so a failure shows before anything on disk is touched. Only the
// root element is written; comments beside it in a loaded file are not carried over.
std::optional<QByteArray> TXMLOptionsReaderWriter::toXml() const {
  QByteArray bytes;
  QXmlStreamWriter writer(&bytes);
  writer.setAutoFormatting(prettyPrint_);
  writer.setAutoFormattingIndent(2);
  writer.writeStartDocument();
  const QDomElement root = document_.documentElement();
  if (!root.isNull()) writeDomNode(writer, root);
  writer.writeEndDocument();
  // The writer leaves out, or breaks the file at, a character XML cannot hold.
  if (writer.hasError()) return std::nullopt;
  return bytes;
}

// The order matters: the unreadable file goes aside first, then the text is built and the folder
// made, and only after these succeed come the backup and the write. A failure in the earlier steps
// returns with the old contents still in place.
void TXMLOptionsReaderWriter::Flush(bool Backup) {
  if (corruptFileInPlace_ && !keepCorruptFile()) {
    reportSaveFailure(QStringLiteral("the unreadable settings file could not be kept aside"));
    return;
  }
  const std::optional<QByteArray> xml = toXml();
  if (!xml) {
    reportSaveFailure(QStringLiteral("the settings hold a text that XML cannot represent"));
    return;
  }
  const QString folder = TPath::ExtractFilePath(fileName_);
  if (const int code = platform::makePrivateFolder(folder); code != platform::ERROR_SUCCESS) {
    reportSaveFailure(platform::GetSystemErrorText(code));
    return;
  }
  // The file holds the zip password: it is for its owner only, and so are
  // its backup copies, which take its mode. A file left readable by an older
  // version is closed first.
  if (TFile::Exists(fileName_)) QFile::setPermissions(fileName_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (Backup && backupCount_ > 0) TFile::Backup(fileName_, backupCount_);
  platform::AtomicFile::Options options;
  options.newFileMode = 0600;
  if (const int code = platform::writeFileAtomically(fileName_, *xml, options); code != platform::ERROR_SUCCESS) {
    reportSaveFailure(platform::GetSystemErrorText(code));
  }
}

// An existing root is taken whatever its name; rootName_ is used only for an empty document. The
// root is created here on demand, so even a read can add it in memory.
QDomElement TXMLOptionsReaderWriter::rootNode() {
  if (root_.isNull()) root_ = document_.documentElement();
  if (root_.isNull()) {
    root_ = document_.createElement(rootName_);
    document_.appendChild(root_);
  }
  return root_;
}

// Null while an opened section does not exist, which makes the reads give defaults and the
// deletions do nothing. Unlike writeNode it creates no sections.
QDomElement TXMLOptionsReaderWriter::readNode() {
  if (!missing_.isEmpty()) return QDomElement();
  if (current_.isNull()) current_ = rootNode();
  return current_;
}

// Creates the sections that were opened but not found, outermost first. After opening A and then B
// without Create, missing_ holds A, B; the first write adds A below the current node and B below
// A, and B becomes current.
QDomElement TXMLOptionsReaderWriter::writeNode() {
  if (current_.isNull()) current_ = rootNode();
  for (const QString& name : std::as_const(missing_)) current_ = Dom::FindChild(name, current_, true);
  missing_.clear();
  return current_;
}

void TXMLOptionsReaderWriter::OpenSection(const QString& Name, bool Create) {
  // A path opens one level per part: "A\B\C" opens A, then "B\C" in turn. CloseSection goes up one
  // level, so such a path needs as many closes as it has parts.
  const qsizetype slash = Name.indexOf(QLatin1Char('\\'));
  if (slash >= 0) {
    OpenSection(Name.left(slash), Create);
    OpenSection(Name.mid(slash + 1), Create);
    return;
  }
  // At the top, the root's own name enters the root instead of looking for a child. Once a section
  // is open, the same name means an ordinary child.
  if (current_.isNull() && missing_.isEmpty() && Name.compare(rootNode().tagName(), Qt::CaseInsensitive) == 0) {
    current_ = rootNode();
    return;
  }
  // With Create, sections still waiting in missing_ are created first, so the new one gets its
  // full path.
  QDomElement parent = Create ? writeNode() : readNode();
  if (parent.isNull()) {
    missing_.append(Name);
    return;
  }
  QDomElement child = Dom::FindChild(Name, parent, Create);
  // Reached only without Create, since FindChild would otherwise have created the child.
  if (child.isNull() && Name.compare(QLatin1String("TStringList"), Qt::CaseInsensitive) == 0) {
    child = Dom::FindChild(QStringLiteral("TTntStringList"), parent);  // lists of older versions
  }
  if (child.isNull()) {
    // current_ stays at the deepest section that exists; the names in missing_ lie below it.
    missing_.append(Name);
    return;
  }
  current_ = child;
}

// Missing sections are the innermost ones, so they are closed first. At the top, with nothing
// open, the call has no effect.
void TXMLOptionsReaderWriter::CloseSection() {
  if (!missing_.isEmpty()) {
    missing_.removeLast();
    return;
  }
  if (current_.isNull()) return;
  const QDomNode parent = current_.parentNode();
  // The parent of the root is the document, not an element, so closing the root leads back to the
  // top, a null current_.
  current_ = parent.isElement() ? parent.toElement() : QDomElement();
}

void TXMLOptionsReaderWriter::ResetSection() {
  current_ = QDomElement();
  missing_.clear();
}

// An empty name stands for the current section and is reported as existing, even when that section
// is missing. Values and sections are both child nodes, so a value of that name counts too.
bool TXMLOptionsReaderWriter::SectionExists(const QString& Name) {
  if (Name.isEmpty()) return true;
  const QDomElement node = readNode();
  return !node.isNull() && Dom::HasChild(Name, node);
}

// Removes values and subsections but leaves the section element and its attributes. A missing
// section is not created.
void TXMLOptionsReaderWriter::EraseSection() {
  QDomElement node = readNode();
  if (!node.isNull()) Dom::RemoveChildren(node);
}

void TXMLOptionsReaderWriter::DeleteValue(const QString& Name) {
  QDomElement node = readNode();
  if (!node.isNull()) Dom::RemoveChild(node, Name);
}

// The typed reads hand their conversion to Converted as a lambda, along with the name and the
// default. The string reads convert nothing and call the helper directly.
bool TXMLOptionsReaderWriter::ReadBool(const QString& Name, bool Default) {
  const QDomElement node = readNode();
  return Converted(Name, Default, [&] { return Dom::ReadBool(Name, node, Default); });
}

int TXMLOptionsReaderWriter::ReadInteger(const QString& Name, int Default) {
  const QDomElement node = readNode();
  return Converted(Name, Default, [&] { return Dom::ReadInteger(Name, node, Default); });
}

qint64 TXMLOptionsReaderWriter::ReadInt64(const QString& Name, qint64 Default) {
  const QDomElement node = readNode();
  return Converted(Name, Default, [&] { return Dom::ReadInt64(Name, node, Default); });
}

// AsAttribute must match the flag used in writing: an attribute and a child element of the same
// name are separate places, and neither is searched for the other.
double TXMLOptionsReaderWriter::ReadFloat(const QString& Name, bool AsAttribute, double Default) {
  const QDomElement node = readNode();
  return Converted(Name, Default, [&] {
    return AsAttribute ? Dom::ReadFloatAttribute(Name, node, Default) : Dom::ReadFloat(Name, node, Default);
  });
}

QString TXMLOptionsReaderWriter::ReadString(const QString& Name, const QString& Default) {
  return Dom::ReadString(Name, readNode(), Default);
}

QString TXMLOptionsReaderWriter::ReadWideString(const QString& Name, const QString& Default) {
  return Dom::ReadWideString(Name, readNode(), Default);
}

// A missing section leaves List as the caller passed it, while an existing section without entries
// empties it.
void TXMLOptionsReaderWriter::ReadStrings(QStringList& List) {
  const QDomElement node = readNode();
  if (!node.isNull()) Dom::ReadStrings(List, node);
}

// As in the other writes, writeNode first creates any section that is still missing, so a section
// opened without Create appears with its first value.
void TXMLOptionsReaderWriter::WriteBool(const QString& Name, bool Value) {
  QDomElement node = writeNode();
  Dom::WriteBool(Name, node, Value);
}

void TXMLOptionsReaderWriter::WriteInteger(const QString& Name, int Value) {
  QDomElement node = writeNode();
  Dom::WriteInteger(Name, node, Value);
}

void TXMLOptionsReaderWriter::WriteInt64(const QString& Name, qint64 Value) {
  QDomElement node = writeNode();
  Dom::WriteInt64(Name, node, Value);
}

void TXMLOptionsReaderWriter::WriteFloat(const QString& Name, bool AsAttribute, double Value) {
  QDomElement node = writeNode();
  if (AsAttribute) {
    Dom::WriteFloatAttribute(Name, node, Value);
  } else {
    Dom::WriteFloat(Name, node, Value);
  }
}

void TXMLOptionsReaderWriter::WriteString(const QString& Name, const QString& Value) {
  QDomElement node = writeNode();
  Dom::WriteString(Name, node, Value);
}

void TXMLOptionsReaderWriter::WriteWideString(const QString& Name, const QString& Value) {
  QDomElement node = writeNode();
  Dom::WriteWideString(Name, node, Value);
}

// WriteClassName comes first because it creates a missing section, so even an empty list leaves a
// trace in the file. The erasure then removes old entries: with three stored and one to write,
// String1 and String2 would otherwise be read back as part of the new list.
void TXMLOptionsReaderWriter::WriteStrings(const QStringList& List) {
  WriteClassName(ClassName());
  EraseSection();
  for (int i = 0; i < List.size(); ++i) WriteString(kString + QString::number(i), List[i]);
}

void TXMLOptionsReaderWriter::WriteClassName(const QString& ClassName) {
  QDomElement node = writeNode();
  Dom::SetAttribute(kType, node, ClassName);
}

// A missing section, a missing Type and an empty Type all give kNoClassName.
QString TXMLOptionsReaderWriter::ReadClassName() { return Dom::GetAttribute(kType, readNode(), kNoClassName); }

// Logs the error and returns without raising.
void TXMLOptionsReaderWriter::DefaultReadError(const QString& PropertyName, const Exception& E) {
  WriteEventLog(QStringLiteral("Error while reading settings form configuration file \"%1\".").arg(fileName_) +
                    QStringLiteral("\r\n") + E.Message() + QStringLiteral("\r\nProperty name: ") + PropertyName,
                platform::EVENTLOG_ERROR_TYPE, 0);
}

// ---------------------------------------------------------------------------
// TXMLElementWriter

void TXMLAttributes::Add(const QString& Name, const QString& Value) {
  // Values are escaped completely: a quote or "<" in a name must not break the file.
  text_ += QLatin1Char(' ') + Name + QStringLiteral("=\"") + Value.toHtmlEscaped() + QLatin1Char('"');
}

namespace {

// Writes the text as UTF-8 without escaping it, so callers must pass finished markup.
void writeText(TXMLElementWriter& writer, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  BufferedWrite(writer.Output, bytes.constData(), bytes.size());
}

QString lineBreak(const TXMLElementWriter& writer) {
  return writer.LineBreak == lbCRLF ? QStringLiteral("\r\n") : QString();
}

}  // namespace

// Leaves the start tag without its closing bracket, because only the next call shows whether the
// element has content. Starting B right after A first closes A's tag and adds the line break. The
// tag name is written unescaped, and Attributes may be null.
void WriteStartElement(TXMLElementWriter& Writer, const QString& Tag, const TXMLAttributes* Attributes) {
  QString piece;
  if (Writer.ElementOpen) piece = QLatin1Char('>') + lineBreak(Writer);
  piece += QLatin1Char('<') + Tag;
  if (Attributes) piece += Attributes->Text();
  writeText(Writer, piece);
  Writer.LastElement = Tag;
  Writer.ElementOpen = true;
}

// ElementOpen is false once a child has been written and ended, so a full end tag follows. With
// the tag still open the element is empty: it gets the short form if AllowShortForm is set and Tag
// is the last one started, otherwise the bracket and a full end tag. Nesting is not checked;
// callers must end elements in reverse order.
void WriteEndElement(TXMLElementWriter& Writer, const QString& Tag) {
  QString piece;
  if (!Writer.ElementOpen) {
    piece = QStringLiteral("</") + Tag + QLatin1Char('>');
  } else if (Writer.LastElement == Tag && Writer.AllowShortForm) {
    piece = QStringLiteral("/>");
  } else {
    piece = QStringLiteral("></") + Tag + QLatin1Char('>');
  }
  writeText(Writer, piece + lineBreak(Writer));
  // The enclosing element's start tag was closed when this element began, so its own end must now
  // use the full form.
  Writer.ElementOpen = false;
}

void WriteElement(TXMLElementWriter& Writer, const QString& Tag, const TXMLAttributes* Attributes) {
  WriteStartElement(Writer, Tag, Attributes);
  WriteEndElement(Writer, Tag);
}

// ---------------------------------------------------------------------------

QString GetIEVersion() { return QString(); }

bool IsIEVersionAtLeast(const QString& VersionText) {
  return TVersion(GetIEVersion()).GreaterEqual(TVersion(VersionText));
}
