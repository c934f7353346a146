/*
 * Turns a TGlobalImage value into a QIcon by way of a fixed table that pairs the value with a
 * theme icon name and a style pixmap. Icon looks in the object's cache first, then finds the table
 * row, asks the desktop theme and turns to the widget style when the theme has nothing. The cache
 * is filled from a const method without a lock, so calls on one object belong on one thread.
 */
#include "app/GlobalImages.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <iterator>

namespace {

struct Source {
  TGlobalImage image;
  const char* themeName;
  QStyle::StandardPixmap fallback;
};

// Rows are found by their image value, so their order is free. A new enum value needs a row here,
// or Icon gives a null icon for it. Copy and CopyConfiguration share the name "edit-copy" but are
// cached separately.
const Source kSources[] = {
    {TGlobalImage::New, "document-new", QStyle::SP_FileIcon},
    {TGlobalImage::Save, "document-save", QStyle::SP_DialogSaveButton},
    {TGlobalImage::First, "go-first", QStyle::SP_MediaSkipBackward},
    {TGlobalImage::Previous, "go-previous", QStyle::SP_ArrowLeft},
    {TGlobalImage::Next, "go-next", QStyle::SP_ArrowRight},
    {TGlobalImage::Last, "go-last", QStyle::SP_MediaSkipForward},
    {TGlobalImage::Import, "document-open", QStyle::SP_DialogOpenButton},
    {TGlobalImage::SaveToFile, "document-save-as", QStyle::SP_DriveFDIcon},
    {TGlobalImage::Send, "mail-send", QStyle::SP_DriveNetIcon},
    {TGlobalImage::Print, "document-print", QStyle::SP_FileDialogDetailedView},
    {TGlobalImage::PrintSetup, "document-page-setup", QStyle::SP_FileDialogListView},
    {TGlobalImage::Delete, "edit-delete", QStyle::SP_TrashIcon},
    {TGlobalImage::History, "document-open-recent", QStyle::SP_FileDialogContentsView},
    {TGlobalImage::Templates, "x-office-document-template", QStyle::SP_FileDialogNewFolder},
    {TGlobalImage::Discount, "go-down", QStyle::SP_ArrowDown},
    {TGlobalImage::Calculator, "accessories-calculator", QStyle::SP_ComputerIcon},
    {TGlobalImage::Accounts, "system-users", QStyle::SP_DirHomeIcon},
    {TGlobalImage::Transactions, "x-office-spreadsheet", QStyle::SP_FileDialogDetailedView},
    {TGlobalImage::Settings, "preferences-system", QStyle::SP_FileDialogInfoView},
    {TGlobalImage::Exit, "application-exit", QStyle::SP_DialogCloseButton},
    {TGlobalImage::HelpContents, "help-contents", QStyle::SP_DialogHelpButton},
    {TGlobalImage::HelpIndex, "help-browser", QStyle::SP_DialogHelpButton},
    {TGlobalImage::Info, "help-about", QStyle::SP_MessageBoxInformation},
    {TGlobalImage::CheckForUpdate, "system-software-update", QStyle::SP_BrowserReload},
    {TGlobalImage::CopyConfiguration, "edit-copy", QStyle::SP_FileLinkIcon},
    {TGlobalImage::Undo, "edit-undo", QStyle::SP_ArrowBack},
    {TGlobalImage::Cut, "edit-cut", QStyle::SP_DialogDiscardButton},
    {TGlobalImage::Copy, "edit-copy", QStyle::SP_FileLinkIcon},
    {TGlobalImage::Paste, "edit-paste", QStyle::SP_DialogApplyButton},
    {TGlobalImage::SelectAll, "edit-select-all", QStyle::SP_DialogYesButton},
};

}  // namespace

QIcon TGlobalImages::Icon(TGlobalImage pImage) const {
  // Made at the first use: the style's icons are images decoded when made,
  // and a run from the command line shows none of them.
  if (const auto made = icons_.constFind(pImage); made != icons_.cend()) return *made;
  const auto source =
      std::find_if(std::begin(kSources), std::end(kSources), [pImage](const Source& s) { return s.image == pImage; });
  // Reached only for a value without a row; this empty result is not cached.
  if (source == std::end(kSources)) return {};
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(source->themeName));
  // A theme that lacks the name gives a null icon. Discount, for example, tries "go-down" and then
  // SP_ArrowDown.
  if (icon.isNull()) icon = QApplication::style()->standardIcon(source->fallback);
  icons_.insert(pImage, icon);
  return icon;
}
