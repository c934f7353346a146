#pragma once
// The settings file: one settings object in one XML file. Sections are
// nested elements, values are child elements holding text, the class of the
// object stored in a section is the attribute "Type" of its element.
//
// The file is read once into a DOM document when the store is created and
// written back on Flush: to a temporary file that then replaces the old one,
// indented when PrettyPrint is set, after rotating backup copies when asked.
// Every string reads back exactly: one XML cannot hold as text is stored in
// an escaped form marked by the attribute Encoding="escaped".
// A file that cannot be parsed is kept as "<name>.corrupt" and reported in
// the event log; the store then starts empty.

#include "common/files/VantoFileTime.h"
#include "common/settings/OptionsReaderWriter.h"
#include "common/support/VantoUtilsFiles.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>

#include <optional>

// Floats in the settings file: shortest text with up to 15 significant
// digits and "." as decimal separator, whatever the user's locale.
QString FloatToStrInvariant(double Value);
// Raises EConvertError when Text is no such number.
double StrToFloatInvariant(const QString& Text);

// Typed values as child elements and attributes of DOM elements. Reads give
// Default for a missing element or attribute and raise EConvertError for a
// text that is no value of the type.
class TVantoXMLDomElement {
 public:
  TVantoXMLDomElement() = delete;

  static bool ReadBool(const QString& Name, const QDomElement& Node, bool Default);
  static int ReadInteger(const QString& Name, const QDomElement& Node, int Default);
  static qint64 ReadInt64(const QString& Name, const QDomElement& Node, qint64 Default);
  static double ReadFloat(const QString& Name, const QDomElement& Node, double Default);
  static QString ReadString(const QString& Name, const QDomElement& Node, const QString& Default);
  static QString ReadWideString(const QString& Name, const QDomElement& Node, const QString& Default);
  // Empties List, then adds the texts of "String0", "String1", ... up to the
  // first one missing.
  static void ReadStrings(QStringList& List, const QDomElement& Node);

  static void WriteBool(const QString& Name, QDomElement& Node, bool Value);
  static void WriteInteger(const QString& Name, QDomElement& Node, int Value);
  static void WriteInt64(const QString& Name, QDomElement& Node, qint64 Value);
  static void WriteFloat(const QString& Name, QDomElement& Node, double Value);
  static void WriteString(const QString& Name, QDomElement& Node, const QString& Value);
  static void WriteWideString(const QString& Name, QDomElement& Node, const QString& Value);

  // A child of that name in any letter case.
  static bool HasChild(const QString& Name, const QDomElement& Node);
  // The first child element named exactly Name; created at the end when
  // missing and Create is set; null otherwise.
  static QDomElement FindChild(const QString& Name, QDomElement& Node, bool Create);
  static QDomElement FindChild(const QString& Name, const QDomElement& Node);
  // Removes all child nodes; attributes stay.
  static void RemoveChildren(QDomElement& Node);
  // Removes the last child named Name in any letter case; true when one was.
  static bool RemoveChild(QDomElement& Node, const QString& Name);
  // Raises EVantoException for a name XML does not allow.
  static QDomElement AppendChild(const QString& Name, QDomElement& Node);

  static QString GetAttribute(const QString& Name, const QDomElement& Node, const QString& Default);
  static double ReadFloatAttribute(const QString& Name, const QDomElement& Node, double Default);
  static void WriteFloatAttribute(const QString& Name, QDomElement& Node, double Value);
  static void SetAttribute(const QString& Name, QDomElement& Node, const QString& Value);

  static void SetNodeText(QDomElement& Node, const QString& Text);
  static QString GetNodeText(const QDomElement& Node);
};

class TXMLOptionsReaderWriter final : public TOptionsReaderWriterBase {
 public:
  // Reads the file; its folder is made by the first Flush. RootName
  // names the root element of a new file (else the store's class name); an
  // existing file's root element is used whatever its name.
  explicit TXMLOptionsReaderWriter(const QString& FileName, const QString& RootName = QString());

  static QString ClassName() { return QStringLiteral("TXMLOptionsReaderWriter"); }

  const QString& FileName() const { return fileName_; }
  bool PrettyPrint() const { return prettyPrint_; }
  void SetPrettyPrint(bool Value) { prettyPrint_ = Value; }
  // Rotating backup copies made by a flush with backup; 0 makes none.
  int BackupCount() const { return backupCount_; }
  void SetBackupCount(int Value) { backupCount_ = Value; }
  // Why the file could not be parsed at the last load; empty when it could.
  const QString& ParseError() const { return parseError_; }
  // Reads the file again when its change time moved by 2 seconds or more
  // since the last successful load.
  void LoadFile();

  bool IsRemote() const override;
  // Writes the whole document atomically; a failure (a full disk, a text
  // the XML writer refuses) leaves the old file, is reported in the event
  // log and the debug log, and the next flush tries again.
  void Flush(bool Backup) override;
  void OpenSection(const QString& Name, bool Create) override;
  void CloseSection() override;
  void ResetSection() override;
  bool SectionExists(const QString& Name) override;
  void EraseSection() override;
  void DeleteValue(const QString& Name) override;
  bool ReadBool(const QString& Name, bool Default) override;
  int ReadInteger(const QString& Name, int Default) override;
  qint64 ReadInt64(const QString& Name, qint64 Default) override;
  double ReadFloat(const QString& Name, bool AsAttribute, double Default) override;
  QString ReadString(const QString& Name, const QString& Default) override;
  QString ReadWideString(const QString& Name, const QString& Default) override;
  void ReadStrings(QStringList& List) override;
  void WriteBool(const QString& Name, bool Value) override;
  void WriteInteger(const QString& Name, int Value) override;
  void WriteInt64(const QString& Name, qint64 Value) override;
  void WriteFloat(const QString& Name, bool AsAttribute, double Value) override;
  void WriteString(const QString& Name, const QString& Value) override;
  void WriteWideString(const QString& Name, const QString& Value) override;
  void WriteStrings(const QStringList& List) override;
  void WriteClassName(const QString& ClassName) override;
  QString ReadClassName() override;

 protected:
  void DefaultReadError(const QString& PropertyName, const Exception& E) override;

 private:
  // The document as Flush writes it; none when the XML writer failed.
  std::optional<QByteArray> toXml() const;
  void resetDocument();
  void readDocument();
  bool keepCorruptFile();
  void reportSaveFailure(const QString& Reason);
  QDomElement rootNode();
  // The current section's element; null inside a section that does not exist.
  QDomElement readNode();
  // The current section's element, creating the sections opened but missing.
  QDomElement writeNode();

  QString fileName_;
  QString rootName_;
  QDomDocument document_;
  QDomElement root_;
  QDomElement current_;     // null: none set, the root is meant
  QStringList missing_;     // sections opened below current_ that do not exist
  FILETIME fileTime_;
  QString parseError_;
  bool corruptFileInPlace_ = false;  // an unreadable file not yet kept aside
  bool prettyPrint_ = true;
  int backupCount_ = 1;
};

// A small writer of XML elements straight to a file, for large documents
// that are never held in memory.
enum TXMLLineBreak { lbNone, lbCRLF };

struct TXMLElementWriter {
  THandleStreamBuffer Output;
  QString LastElement;  // the element opened last
  bool ElementOpen = false;
  bool AllowShortForm = true;  // "<Tag/>" for an element without content
  TXMLLineBreak LineBreak = lbNone;
};

// The attributes of one element as text: ' Name="Value"' for each, the
// values escaped for XML.
class TXMLAttributes {
 public:
  void Add(const QString& Name, const QString& Value);
  void Clear() { text_.clear(); }
  const QString& Text() const { return text_; }

 private:
  QString text_;
};

// Opens the element Tag (closing the start tag of the one open before).
// Attributes may be null.
void WriteStartElement(TXMLElementWriter& Writer, const QString& Tag, const TXMLAttributes* Attributes);
// Closes Tag: "/>" when it is the element still open and the short form is
// allowed, else the end tag.
void WriteEndElement(TXMLElementWriter& Writer, const QString& Tag);
void WriteElement(TXMLElementWriter& Writer, const QString& Tag, const TXMLAttributes* Attributes);

// Linux has no Internet Explorer: the version is always empty.
QString GetIEVersion();
bool IsIEVersionAtLeast(const QString& VersionText);
