/*
 * Turns a request for help into a page and shows it in the single help window. HelpTopicOf reads
 * the topic from a widget or action, THelpMap::pageFor turns it into a page name, and ShowHelpPage
 * loads that page from the compiled-in resources. The window is made on first use and held in one
 * QPointer that the functions here share; closing it only hides it. Since it becomes a child of
 * the window that asks, it can be destroyed with that window, and the next request then makes a
 * new one.
 */
#include "common/forms/VantoHelp.h"

#include "common/forms/VantoFormBehaviour.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <algorithm>

// Resources of a static library are registered by name; outside any namespace.
static void initFormResources() { Q_INIT_RESOURCE(VantoForms); }

namespace {

int positiveContext(const QObject* object) {
  // A missing property gives an invalid variant, which converts to 0, so objects without the
  // property need no test of their own.
  const int context = object->property("helpContext").toInt();
  return context > 0 ? context : 0;
}

THelpTopic topicOf(const QObject* object) {
  return {positiveContext(object), object->property("helpKeyword").toString()};
}

}  // namespace

THelpTopic HelpTopicOf(QObject* sender) {
  if (auto* widget = qobject_cast<QWidget*>(sender)) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
      THelpTopic topic = topicOf(w);
      // The walk goes on past a dialog to the window that owns it. The topmost widget's topic is
      // returned even when it is empty, so a widget as sender does not fall through to the focused
      // one.
      if (topic.context > 0 || !topic.keyword.isEmpty() || !w->parentWidget()) return topic;
    }
  }
  if (auto* action = qobject_cast<QAction*>(sender)) return topicOf(action);
  // Reached for a null sender or an object that is neither widget nor action. Only the focused
  // widget itself is read, not its parents.
  if (QWidget* focused = QApplication::focusWidget()) return topicOf(focused);
  return {};
}

THelpMap THelpMap::fromJson(const QByteArray& json) {
  THelpMap map;
  // Text that is not a JSON object gives an empty object, and so an empty map rather than an
  // error.
  const QJsonObject root = QJsonDocument::fromJson(json).object();
  const QJsonObject contexts = root.value(QStringLiteral("contexts")).toObject();
  for (auto it = contexts.begin(); it != contexts.end(); ++it) {
    bool ok = false;
    const int context = it.key().toInt(&ok);
    // A key such as "abc" is left out. Zero and negative numbers are kept, but pageFor looks up
    // positive ones only.
    if (ok) map.contexts_.insert(context, it.value().toString());
  }
  const QJsonObject keywords = root.value(QStringLiteral("keywords")).toObject();
  for (auto it = keywords.begin(); it != keywords.end(); ++it) map.keywords_.insert(it.key(), it.value().toString());
  return map;
}

const THelpMap& THelpMap::program() {
  // Built on the first call and shared from then on. If the file cannot be opened the map is
  // empty, and pageFor can still find pages named by their keyword.
  static const THelpMap map = [] {
    initFormResources();
    QFile file(HelpPagePath(QStringLiteral("helpmap.json")));
    return fromJson(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
  }();
  return map;
}

QString THelpMap::pageFor(const THelpTopic& topic) const {
  // A positive context decides alone: when the map lacks it the index page follows, and the
  // keyword is not tried.
  if (topic.context > 0) return contexts_.value(topic.context, QString::fromLatin1(kIndexPage));
  if (!topic.keyword.isEmpty()) {
    if (const auto it = keywords_.constFind(topic.keyword); it != keywords_.constEnd()) return *it;
    // A map made by fromJson may not have registered the resources yet, and QFile::exists would
    // then miss every page.
    initFormResources();
    if (QFile::exists(HelpPagePath(topic.keyword))) return topic.keyword;
  }
  return QString::fromLatin1(kIndexPage);
}

QList<std::pair<QString, QString>> THelpMap::keywordPages() const {
  QList<std::pair<QString, QString>> pages;
  for (auto it = keywords_.begin(); it != keywords_.end(); ++it) pages.append({it.key(), it.value()});
  std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) {
    // The hash has no fixed order, so keywords that differ only in case need the second
    // comparison: "Account" and "account" tie here, and the first then sorts ahead.
    const int byCase = a.first.compare(b.first, Qt::CaseInsensitive);
    return byCase != 0 ? byCase < 0 : a.first < b.first;
  });
  return pages;
}

QString HelpPagePath(const QString& page) { return QStringLiteral(":/help/") + page; }

QString HelpIndexHtml(const THelpMap& map) {
  QString html = QStringLiteral("<html><head><title>Index</title></head><body><h1>Index</h1><ul>");
  for (const auto& [keyword, page] : map.keywordPages()) {
    // Both texts go in with one arg call, so a "%2" inside a page name is not taken for a
    // placeholder. The link is a full qrc address because the index is set as text and has no
    // address to resolve against.
    html += QStringLiteral("<li><a href=\"qrc%1\">%2</a></li>").arg(HelpPagePath(page).toHtmlEscaped(), keyword.toHtmlEscaped());
  }
  return html + QStringLiteral("</ul></body></html>");
}

namespace {
QPointer<QTextBrowser>& helpWindow() {
  // Empties itself when the window is deleted, so ensureHelpWindow's null test also covers a
  // window destroyed with its parent.
  static QPointer<QTextBrowser> window;
  return window;
}
}  // namespace

QTextBrowser* HelpWindow() { return helpWindow().data(); }

namespace {

// Room for a page, never more than nine tenths of the screen it opens on.
QSize helpWindowSize() {
  // On a work area of 1024 by 600 the limit is nine tenths, so the height drops to 540 while the
  // width stays 720.
  const QSize wanted(720, 600);
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? wanted.boundedTo(screen->availableGeometry().size() * 9 / 10) : wanted;
}

// Escape closes the window, as it closes a dialog.
class EscapeCloses final : public QObject {
 public:
  explicit EscapeCloses(QWidget* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
    window_->close();
    return true;
  }

 private:
  QWidget* window_;
};

QTextBrowser& ensureHelpWindow() {
  initFormResources();
  QPointer<QTextBrowser>& window = helpWindow();
  if (!window) {
    window = new QTextBrowser();
    // Closing hides the window and keeps it for the next request; the next attribute stops it from
    // keeping the program running once the other windows are closed.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setObjectName(QStringLiteral("HelpWindow"));
    window->setSearchPaths({QStringLiteral(":/help")});
    window->setOpenExternalLinks(true);
    window->setMinimumSize(360, 240);
    window->resize(helpWindowSize());
    QObject::connect(window, &QTextBrowser::sourceChanged, window,
                     [w = window.data()] { w->setWindowTitle(w->documentTitle()); });
    window->installEventFilter(new EscapeCloses(window));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
  }
  return *window;
}

QWidget* askingWindow(QWidget* owner) {
  if (owner) return owner->window();
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

// Opens the help window above `owner`: as its child window it stays in front
// of it and takes input while a modal dialog runs; it is placed beside the
// owner where there is room, else over it, leaving the owner's top left
// corner in sight, and always inside the screen.
void presentHelpWindow(QTextBrowser& window, QWidget* owner) {
  QWidget* asking = askingWindow(owner);
  // Help asked for from the help window itself keeps its present parent, as a widget cannot be its
  // own parent.
  if (asking == &window) asking = window.parentWidget();
  if (window.parentWidget() != asking) {
    // Setting a new parent also hides the window, so the show() further down is needed even if it
    // was visible before.
    const QSize size = window.size();
    window.setParent(asking, Qt::Window);
    window.resize(size);
  }
  QScreen* screen = asking ? asking->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    // Room for the frame the window manager adds.
    const QSize frame(16, 40);
    window.resize(window.size().boundedTo(area.size() - frame));
    QPoint at = area.topLeft() + QPoint((area.width() - window.width()) / 2, (area.height() - window.height()) / 2);
    if (asking) {
      const QRect owned = asking->frameGeometry();
      // With a work area 1920 wide and an owner 800 wide at x = 400, the right side starts at 1207
      // and would end at 1943, the left side would start at -336, and so the window goes over the
      // owner at x = 448.
      at = owned.topRight() + QPoint(8, 0);
      if (at.x() + window.width() + frame.width() > area.right()) at.setX(owned.left() - window.width() - frame.width());
      if (at.x() < area.left()) at = owned.topLeft() + QPoint(48, 48);
    }
    at.setX(qBound(area.left(), at.x(), area.right() - window.width() - frame.width() + 1));
    at.setY(qBound(area.top(), at.y(), area.bottom() - window.height() - frame.height() + 1));
    window.move(at);
  }
  window.show();
  window.raise();
  window.activateWindow();
}

// F1 for the windows that have no form behaviour of their own.
class HelpKeyForOtherWindows final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An application-wide filter also sees events sent to objects that are not widgets; the widget
    // test makes the cast below valid.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    auto* receiver = static_cast<QWidget*>(watched);
    QWidget* window = receiver->window();
    if (window == HelpWindow() ||
        window->findChild<TVantoFormBehaviour*>(QString(), Qt::FindDirectChildrenOnly) != nullptr)
      return false;  // the program's forms handle their F1 themselves
    const THelpTopic topic = HelpTopicOf(receiver);
    // Without a topic the key goes on to the widget; pageFor would otherwise answer with the index
    // page.
    if (topic.context <= 0 && topic.keyword.isEmpty()) return false;
    ShowHelpPage(THelpMap::program().pageFor(topic), window);
    return true;
  }
};

}  // namespace

void ShowHelpPage(const QString& page, QWidget* owner) {
  QTextBrowser& window = ensureHelpWindow();
  window.setSource(QUrl(QStringLiteral("qrc") + HelpPagePath(page)));
  presentHelpWindow(window, owner);
}

void ShowHelpIndex(QWidget* owner) {
  QTextBrowser& window = ensureHelpWindow();
  window.setHtml(HelpIndexHtml(THelpMap::program()));
  // setHtml does not emit sourceChanged, so the title has to be set here.
  window.setWindowTitle(window.documentTitle());
  presentHelpWindow(window, owner);
}

void InstallHelpKeyForOtherWindows() {
  static bool installed = false;
  // A call before the application object exists leaves the flag unset, so a later call can still
  // install the filter.
  if (installed || !qApp) return;
  installed = true;
  auto* filter = new HelpKeyForOtherWindows;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}
