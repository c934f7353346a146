#pragma once
// A list of paths, each kept once in normalised form, with notifications on
// adding and removing; and a growing text buffer.

#include <QString>
#include <QStringList>

#include <functional>

class TVantoPathList {
 public:
  using TVantoPathListOperation = std::function<void(const QString& Path, int Index)>;

  virtual ~TVantoPathList() = default;

  // Adds a path: its index, or -1 when it is not accepted or already listed.
  int Add(const QString& S);
  void Insert(int Index, const QString& S);
  void Delete(int Index);
  void SetItem(int Index, const QString& S);
  QString Item(int Index) const { return items_.at(Index); }
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear();

  // Every path followed by a zero character, then two further zero characters.
  const QString& StringPointer();

  bool CheckIfExists = false;
  bool ContainsNetworkPath() const { return containsNetworkPath_; }
  TVantoPathListOperation OnAdd;
  TVantoPathListOperation OnRemove;

 protected:
  // A drive root keeps its trailing "/", any other path loses it.
  virtual QString NormalizePath(const QString& Path) const;
  // False when CheckIfExists is set and the path does not exist.
  virtual bool AcceptPath(const QString& Path) const;

 private:
  void changed(const QString& added);

  QStringList items_;
  QString buffer_;
  bool bufferValid_ = false;
  bool containsNetworkPath_ = false;
};

// Collects texts in a buffer that grows in steps of AllocBy bytes.
class TWideStringBuilder {
 public:
  void Append(const QString& s);
  // Appends every string of the list, then an empty one.
  void Append(const QStringList& Strings);
  QString ToString() const { return fString.left(fSize); }
  int Size() const { return fSize; }
  int Allocated() const { return fAllocated; }

  int AllocBy = 1 << 20;
  bool IncludeTrailingZeroCharacter = false;

 private:
  int fSize = 0;       // characters used
  int fAllocated = 0;  // bytes
  QString fString;
};
