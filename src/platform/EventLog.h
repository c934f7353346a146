#pragma once
// The system's event log: syslog(3) with the event source as ident, which
// journald keeps with the process's user and time. Tests install a
// RecordingEventLog to read back what would have been logged.

#include <QList>
#include <QString>

#include <mutex>

namespace platform {

// Windows event types, as the program passes them.
enum EventLogType : int {
  EVENTLOG_ERROR_TYPE = 1,
  EVENTLOG_WARNING_TYPE = 2,
  EVENTLOG_INFORMATION_TYPE = 4,
  EVENTLOG_AUDIT_SUCCESS = 8,
  EVENTLOG_AUDIT_FAILURE = 16,
};

struct EventLogEntry {
  QString source;
  int eventType = EVENTLOG_INFORMATION_TYPE;
  int eventId = 0;
  QString text;
};

class EventLog {
 public:
  virtual ~EventLog() = default;

  // The first call names the source of every later entry, whatever name
  // those calls pass; false when no source could be registered.
  bool registerSource(const QString& name);
  QString source() const;
  // Writes one entry under the registered source; false without a source or
  // when the log refused the entry.
  bool report(int eventType, int eventId, const QString& text);

  // The event log in use: syslog unless one was installed.
  static EventLog& current();
  // Installs `log` (not owned) and returns the one installed before it;
  // nullptr returns to syslog.
  static EventLog* install(EventLog* log);

 protected:
  virtual bool open(const QString& source) = 0;
  virtual bool write(const EventLogEntry& entry) = 0;

 private:
  mutable std::mutex mutex_;
  bool attempted_ = false;
  bool opened_ = false;
  QString source_;
};

class SyslogEventLog final : public EventLog {
 protected:
  bool open(const QString& source) override;
  bool write(const EventLogEntry& entry) override;

 private:
  QByteArray ident_;  // syslog keeps a pointer to the ident
};

// Keeps the entries in memory; installs itself until destroyed.
class RecordingEventLog final : public EventLog {
 public:
  RecordingEventLog();
  ~RecordingEventLog() override;
  RecordingEventLog(const RecordingEventLog&) = delete;
  RecordingEventLog& operator=(const RecordingEventLog&) = delete;

  QList<EventLogEntry> entries() const;
  // Makes the source registration fail, as without a reachable log.
  void failRegistration() { failOpen_ = true; }

 protected:
  bool open(const QString& source) override;
  bool write(const EventLogEntry& entry) override;

 private:
  mutable std::mutex entriesMutex_;
  QList<EventLogEntry> entries_;
  bool failOpen_ = false;
  EventLog* previous_ = nullptr;
};

}  // namespace platform
