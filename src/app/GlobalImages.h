#pragma once
// The menu and toolbar icons shared by the windows: the desktop theme's icon
// where the theme has one, else a standard icon of the widget style.

#include <QHash>
#include <QIcon>

enum class TGlobalImage {
  New,
  Save,
  First,
  Previous,
  Next,
  Last,
  Import,
  SaveToFile,
  Send,
  Print,
  PrintSetup,
  Delete,
  History,
  Templates,
  Discount,
  Calculator,
  Accounts,
  Transactions,
  Settings,
  Exit,
  HelpContents,
  HelpIndex,
  Info,
  CheckForUpdate,
  CopyConfiguration,
  Undo,
  Cut,
  Copy,
  Paste,
  SelectAll,
};

class TGlobalImages {
 public:
  // Never a null icon; needs the application object (for the style).
  QIcon Icon(TGlobalImage pImage) const;

 private:
  mutable QHash<TGlobalImage, QIcon> icons_;
};
