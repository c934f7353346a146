#pragma once
// The settings store: a tree of named sections holding typed named values and
// the class name of the object stored in each section. The settings object
// keeps its options in one store, an XML file or a registry key.

#include "common/support/Exceptions.h"

#include <QString>
#include <QStringList>

#include <functional>

class IOptionsReaderWriter;

// A stored value that exists but cannot be converted: the store, the value's
// name and the conversion error.
using TReadErrorEvent =
    std::function<void(IOptionsReaderWriter* Sender, const QString& PropertyName, const Exception& E)>;

class IOptionsReaderWriter {
 public:
  virtual ~IOptionsReaderWriter() = default;

  // Collections are emptied before their items are loaded.
  virtual bool ClearCollectionsOnLoad() const = 0;
  virtual void SetClearCollectionsOnLoad(bool Value) = 0;
  // The settings live on another computer.
  virtual bool IsRemote() const = 0;
  // Replaces the store's own reporting of unreadable values; empty: the store reports.
  virtual TReadErrorEvent OnReadError() const = 0;
  virtual void SetOnReadError(TReadErrorEvent Value) = 0;

  // Writes pending changes to the medium; Backup makes backup copies first.
  virtual void Flush(bool Backup) = 0;

  // Enters the subsection Name of the current section. A section that does
  // not exist and is not created reads as empty; CloseSection leaves it.
  virtual void OpenSection(const QString& Name, bool Create) = 0;
  // Returns to the parent section.
  virtual void CloseSection() = 0;
  // Returns to the top section.
  virtual void ResetSection() = 0;
  // True for an empty Name.
  virtual bool SectionExists(const QString& Name) = 0;
  // Removes the content of the current section.
  virtual void EraseSection() = 0;
  virtual void DeleteValue(const QString& Name) = 0;

  // Reads give Default for a missing value, and for one that cannot be
  // converted after reporting it (OnReadError).
  virtual bool ReadBool(const QString& Name, bool Default) = 0;
  virtual int ReadInteger(const QString& Name, int Default) = 0;
  virtual qint64 ReadInt64(const QString& Name, qint64 Default) = 0;
  // AsAttribute: an attribute of the section where the store has them.
  virtual double ReadFloat(const QString& Name, bool AsAttribute, double Default) = 0;
  virtual QString ReadString(const QString& Name, const QString& Default) = 0;
  virtual QString ReadWideString(const QString& Name, const QString& Default) = 0;
  // Fills List from the current section; a missing section leaves it unchanged.
  virtual void ReadStrings(QStringList& List) = 0;

  virtual void WriteBool(const QString& Name, bool Value) = 0;
  virtual void WriteInteger(const QString& Name, int Value) = 0;
  virtual void WriteInt64(const QString& Name, qint64 Value) = 0;
  virtual void WriteFloat(const QString& Name, bool AsAttribute, double Value) = 0;
  virtual void WriteString(const QString& Name, const QString& Value) = 0;
  virtual void WriteWideString(const QString& Name, const QString& Value) = 0;
  // Stores List as the current section.
  virtual void WriteStrings(const QStringList& List) = 0;

  // The class of the object stored in the current section; "noClassname"
  // when none is recorded.
  virtual void WriteClassName(const QString& ClassName) = 0;
  virtual QString ReadClassName() = 0;
};

inline const QString kNoClassName = QStringLiteral("noClassname");

// Opens a named section for its lifetime (nothing for an empty name) and
// closes it again, also when an exception leaves the scope.
class TOpenSection {
 public:
  TOpenSection(IOptionsReaderWriter& Store, const QString& Name, bool Create) : store_(Store), open_(!Name.isEmpty()) {
    if (open_) store_.OpenSection(Name, Create);
  }
  ~TOpenSection() {
    if (open_) store_.CloseSection();
  }
  TOpenSection(const TOpenSection&) = delete;
  TOpenSection& operator=(const TOpenSection&) = delete;

 private:
  IOptionsReaderWriter& store_;
  bool open_;
};

// What both stores share: the two settings and the reporting of unreadable values.
class TOptionsReaderWriterBase : public IOptionsReaderWriter {
 public:
  bool ClearCollectionsOnLoad() const override { return clearCollectionsOnLoad_; }
  void SetClearCollectionsOnLoad(bool Value) override { clearCollectionsOnLoad_ = Value; }
  TReadErrorEvent OnReadError() const override { return onReadError_; }
  void SetOnReadError(TReadErrorEvent Value) override { onReadError_ = std::move(Value); }

  // Conversions of stored texts; they raise EConvertError.
  static int TextToInteger(const QString& Text);
  static qint64 TextToInt64(const QString& Text);
  // "True"/"False" in any letter case, or a number (0 is False).
  static bool TextToBool(const QString& Text);

 protected:
  // Convert's result, or Default when it raised a conversion error, which
  // is reported.
  template <class T, class Conversion>
  T Converted(const QString& Name, T Default, Conversion Convert) {
    try {
      return Convert();
    } catch (const EConvertError& e) {
      ReportReadError(Name, e);
      return Default;
    }
  }
  void ReportReadError(const QString& Name, const Exception& E);
  // The store's own report: an event-log entry.
  virtual void DefaultReadError(const QString& PropertyName, const Exception& E) = 0;

 private:
  bool clearCollectionsOnLoad_ = false;
  TReadErrorEvent onReadError_;
};
