/*
 * Routes log entries to syslog or to an installed replacement. The base class keeps the source
 * name and the outcome of the one registration, and report() refuses entries until that has
 * succeeded. It calls the virtual open() and write() with mutex_ held, so an override that calls
 * registerSource(), source() or report() on the same log would deadlock.
 */
#include "platform/EventLog.h"

#include <syslog.h>

#include <atomic>

namespace platform {
namespace {
std::atomic<EventLog*> gInstalledLog{nullptr};

int syslogPriority(int eventType) {
  switch (eventType) {
    case EVENTLOG_ERROR_TYPE:
    case EVENTLOG_AUDIT_FAILURE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE: return LOG_WARNING;
    case EVENTLOG_INFORMATION_TYPE: return LOG_INFO;
    // EVENTLOG_AUDIT_SUCCESS (8) lands here, as does a value outside the enum.
    default: return LOG_NOTICE;
  }
}
}  // namespace

bool EventLog::registerSource(const QString& name) {
  std::lock_guard lock(mutex_);
  if (!attempted_) {
    // Set before open() runs, so a failure is final: later calls return the same false without
    // another try.
    attempted_ = true;
    source_ = name;
    opened_ = open(name);
  }
  return opened_;
}

QString EventLog::source() const {
  std::lock_guard lock(mutex_);
  return source_;
}

bool EventLog::report(int eventType, int eventId, const QString& text) {
  std::lock_guard lock(mutex_);
  if (!opened_) return false;
  return write({source_, eventType, eventId, text});
}

EventLog& EventLog::current() {
  static SyslogEventLog syslogEventLog;
  EventLog* log = gInstalledLog.load(std::memory_order_acquire);
  return log ? *log : syslogEventLog;
}

EventLog* EventLog::install(EventLog* log) { return gInstalledLog.exchange(log, std::memory_order_acq_rel); }

bool SyslogEventLog::open(const QString& source) {
  ident_ = source.toUtf8();
  ::openlog(ident_.constData(), LOG_PID, LOG_USER);
  return true;
}

bool SyslogEventLog::write(const EventLogEntry& entry) {
  // The event id has no syslog field; it leads the message where it says something.
  const QByteArray text = (entry.eventId != 0 ? QStringLiteral("[%1] ").arg(entry.eventId) + entry.text : entry.text).toUtf8();
  ::syslog(syslogPriority(entry.eventType), "%s", text.constData());
  return true;
}

RecordingEventLog::RecordingEventLog() : previous_(EventLog::install(this)) {}

// Puts back the log this one replaced, so nested recorders must be destroyed in reverse order.
RecordingEventLog::~RecordingEventLog() { EventLog::install(previous_); }

QList<EventLogEntry> RecordingEventLog::entries() const {
  std::lock_guard lock(entriesMutex_);
  return entries_;
}

bool RecordingEventLog::open(const QString&) { return !failOpen_; }

bool RecordingEventLog::write(const EventLogEntry& entry) {
  // mutex_ is private to the base, so entries() and write() share this second lock.
  std::lock_guard lock(entriesMutex_);
  entries_.append(entry);
  return true;
}

}  // namespace platform
