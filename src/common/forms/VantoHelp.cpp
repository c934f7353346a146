#include "common/forms/VantoHelp.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <algorithm>

// Resources of a static library are registered by name; outside any namespace.
static void initFormResources() { Q_INIT_RESOURCE(VantoForms); }

namespace {

int positiveContext(const QObject* object) {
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
      if (topic.context > 0 || !topic.keyword.isEmpty() || !w->parentWidget()) return topic;
    }
  }
  if (auto* action = qobject_cast<QAction*>(sender)) return topicOf(action);
  if (QWidget* focused = QApplication::focusWidget()) return topicOf(focused);
  return {};
}

THelpMap THelpMap::fromJson(const QByteArray& json) {
  THelpMap map;
  const QJsonObject root = QJsonDocument::fromJson(json).object();
  const QJsonObject contexts = root.value(QStringLiteral("contexts")).toObject();
  for (auto it = contexts.begin(); it != contexts.end(); ++it) {
    bool ok = false;
    const int context = it.key().toInt(&ok);
    if (ok) map.contexts_.insert(context, it.value().toString());
  }
  const QJsonObject keywords = root.value(QStringLiteral("keywords")).toObject();
  for (auto it = keywords.begin(); it != keywords.end(); ++it) map.keywords_.insert(it.key(), it.value().toString());
  return map;
}

const THelpMap& THelpMap::program() {
  static const THelpMap map = [] {
    initFormResources();
    QFile file(HelpPagePath(QStringLiteral("helpmap.json")));
    return fromJson(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
  }();
  return map;
}

QString THelpMap::pageFor(const THelpTopic& topic) const {
  if (topic.context > 0) return contexts_.value(topic.context, QString::fromLatin1(kIndexPage));
  if (!topic.keyword.isEmpty()) {
    if (const auto it = keywords_.constFind(topic.keyword); it != keywords_.constEnd()) return *it;
    initFormResources();
    if (QFile::exists(HelpPagePath(topic.keyword))) return topic.keyword;
  }
  return QString::fromLatin1(kIndexPage);
}

QList<std::pair<QString, QString>> THelpMap::keywordPages() const {
  QList<std::pair<QString, QString>> pages;
  for (auto it = keywords_.begin(); it != keywords_.end(); ++it) pages.append({it.key(), it.value()});
  std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) {
    const int byCase = a.first.compare(b.first, Qt::CaseInsensitive);
    return byCase != 0 ? byCase < 0 : a.first < b.first;
  });
  return pages;
}

QString HelpPagePath(const QString& page) { return QStringLiteral(":/help/") + page; }

QString HelpIndexHtml(const THelpMap& map) {
  QString html = QStringLiteral("<html><head><title>Index</title></head><body><h1>Index</h1><ul>");
  for (const auto& [keyword, page] : map.keywordPages()) {
    html += QStringLiteral("<li><a href=\"qrc%1\">%2</a></li>").arg(HelpPagePath(page).toHtmlEscaped(), keyword.toHtmlEscaped());
  }
  return html + QStringLiteral("</ul></body></html>");
}

namespace {
QPointer<QTextBrowser>& helpWindow() {
  static QPointer<QTextBrowser> window;
  return window;
}
}  // namespace

QTextBrowser* HelpWindow() { return helpWindow().data(); }

namespace {

// Room for a page, never more than nine tenths of the screen it opens on.
QSize helpWindowSize() {
  const QSize wanted(720, 600);
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? wanted.boundedTo(screen->availableGeometry().size() * 9 / 10) : wanted;
}

QTextBrowser& ensureHelpWindow() {
  initFormResources();
  QPointer<QTextBrowser>& window = helpWindow();
  if (!window) {
    window = new QTextBrowser();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setObjectName(QStringLiteral("HelpWindow"));
    window->setSearchPaths({QStringLiteral(":/help")});
    window->setOpenExternalLinks(true);
    window->setMinimumSize(360, 240);
    window->resize(helpWindowSize());
    QObject::connect(window, &QTextBrowser::sourceChanged, window,
                     [w = window.data()] { w->setWindowTitle(w->documentTitle()); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
  }
  return *window;
}

void present(QTextBrowser& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

void ShowHelpPage(const QString& page) {
  QTextBrowser& window = ensureHelpWindow();
  window.setSource(QUrl(QStringLiteral("qrc") + HelpPagePath(page)));
  present(window);
}

void ShowHelpIndex() {
  QTextBrowser& window = ensureHelpWindow();
  window.setHtml(HelpIndexHtml(THelpMap::program()));
  window.setWindowTitle(window.documentTitle());
  present(window);
}
