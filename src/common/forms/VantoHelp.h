#pragma once
// The program's help: pages compiled into the program (resources/help),
// shown in one help window. Widgets and actions name their topic in the
// dynamic properties "helpContext" (a number) and "helpKeyword"; a map gives
// context numbers and keywords their pages.

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

class QObject;
class QTextBrowser;
class QWidget;

struct THelpTopic {
  int context = 0;
  QString keyword;
};

// The topic of a widget (the nearest one up the parent chain that names one),
// of an action (a context that is not positive counts as 0), or else of the
// focused widget.
THelpTopic HelpTopicOf(QObject* sender);

class THelpMap {
 public:
  static constexpr const char* kIndexPage = "index.html";

  // {"contexts": {"<number>": "<page>"}, "keywords": {"<keyword>": "<page>"}}
  static THelpMap fromJson(const QByteArray& json);
  // The program's map (resources/help/helpmap.json).
  static const THelpMap& program();

  // A positive context by the map; else the keyword by the map, or the
  // keyword itself when it names a page; anything else the index page.
  QString pageFor(const THelpTopic& topic) const;
  // The keywords with their pages, sorted without case.
  QList<std::pair<QString, QString>> keywordPages() const;

 private:
  QHash<int, QString> contexts_;
  QHash<QString, QString> keywords_;
};

// The resource path of a help page (":/help/<page>").
QString HelpPagePath(const QString& page);
// Shows the page in the help window, creating it on first use. The help
// window opens above the window it was asked from (owner; empty: the active
// modal dialog, else the active window), so it can be used beside a modal
// dialog too, and lies inside that window's screen.
void ShowHelpPage(const QString& page, QWidget* owner = nullptr);
// F1 in a window that is not one of the program's forms (the banking
// components' dialogs) opens the page of its topic as well; installed once.
void InstallHelpKeyForOtherWindows();
// The help's index: a page listing the map's keywords, each a link to its page.
QString HelpIndexHtml(const THelpMap& map);
// Shows the program map's index in the help window.
void ShowHelpIndex(QWidget* owner = nullptr);
// The help window; nullptr before the first page was shown.
QTextBrowser* HelpWindow();
