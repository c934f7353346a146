#pragma once
// The fields a data-set import hands out per row: each one a caption for the
// wizard, the width of its column of controls, a value for rows where it is
// not imported, and the characters stripped from every value read for it.

#include <QString>
#include <QVariant>

#include <vector>

class TImportFields;

class TImportField {
 public:
  explicit TImportField(TImportFields* collection = nullptr) : collection_(collection) {}

  int Width() const { return width_; }
  void SetWidth(int value) { width_ = value; }
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& value) { caption_ = value; }
  // The caption, or the class name when it is empty.
  QString GetDisplayName() const;
  // Invalid (unassigned) unless set.
  const QVariant& DefaultValue() const { return defaultValue_; }
  void SetDefaultValue(const QVariant& value) { defaultValue_ = value; }
  const QString& DBFieldName() const { return dbFieldName_; }
  void SetDBFieldName(const QString& value) { dbFieldName_ = value; }
  // Each character once, in ascending order. Whole characters are kept, so
  // "Ł" strips "Ł" and nothing else.
  QString InvalidChars() const;
  void SetInvalidChars(const QString& value);
  // The text without the invalid characters.
  QString WithoutInvalidChars(const QString& text) const;
  // A field whose value may run over several lines (a purpose) gets each line
  // break of a source value as one "\n" for its user to split; in any other
  // field a line break is a blank.
  bool KeepsLineBreaks() const { return keepsLineBreaks_; }
  void SetKeepsLineBreaks(bool value) { keepsLineBreaks_ = value; }
  // A field of text (a name, a purpose, an account) takes what a number cell
  // shows: a customer number formatted 000000 is "004711", not "4711". A
  // field of a number or date (an amount) takes the value.
  bool TakesShownText() const { return takesShownText_; }
  void SetTakesShownText(bool value) { takesShownText_ = value; }

  TImportFields* Collection() const { return collection_; }

 private:
  TImportFields* collection_;
  int width_ = 120;
  QString caption_;
  QVariant defaultValue_;
  QString dbFieldName_;
  QString invalidChars_;  // sorted, no duplicates
  bool keepsLineBreaks_ = false;
  bool takesShownText_ = false;
};

class TImportFields {
 public:
  explicit TImportFields(void* owner = nullptr) : owner_(owner) {}
  TImportFields(const TImportFields&) = delete;
  TImportFields& operator=(const TImportFields&) = delete;

  // The component that owns the collection.
  void* GetOwner() const { return owner_; }

  TImportField& Add();
  TImportField& Add(const QString& pCaption, const QString& pDataFieldName);
  int Count() const { return int(items_.size()); }
  TImportField& operator[](int index) { return items_.at(size_t(index)); }
  const TImportField& operator[](int index) const { return items_.at(size_t(index)); }
  TImportField& Items(int index) { return (*this)[index]; }
  void Clear() { items_.clear(); }

 private:
  void* owner_;
  // Stable addresses are not promised across Add, as with any collection.
  std::vector<TImportField> items_;
};
