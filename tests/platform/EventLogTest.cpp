/*
 * Checks the event log's registration rules with a recording log, which is the current log while
 * it lives and gives way to the previous one when destroyed. A source must be registered before
 * report succeeds.
 */
#include "platform/EventLog.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(EventLog, TheFirstSourceNamesEveryEntryAndAFailedRegistrationWritesNothing) {
  EventLog* const before = &EventLog::current();
  {
    RecordingEventLog log;
    EXPECT_EQ(&EventLog::current(), &log);
    EXPECT_FALSE(log.report(EVENTLOG_ERROR_TYPE, 0, QStringLiteral("before registration")));
    EXPECT_TRUE(log.registerSource(QStringLiteral("First")));
    // Registering again succeeds but does not rename the source.
    EXPECT_TRUE(log.registerSource(QStringLiteral("Second")));
    EXPECT_TRUE(log.report(EVENTLOG_WARNING_TYPE, 3, QStringLiteral("text")));
    // The report made before registration was dropped, not queued.
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries()[0].source, QStringLiteral("First"));
    EXPECT_EQ(log.entries()[0].eventType, EVENTLOG_WARNING_TYPE);
    EXPECT_EQ(log.entries()[0].eventId, 3);
  }
  EXPECT_EQ(&EventLog::current(), before);

  RecordingEventLog unreachable;
  unreachable.failRegistration();
  EXPECT_FALSE(unreachable.registerSource(QStringLiteral("Zahlora")));
  EXPECT_FALSE(unreachable.report(EVENTLOG_ERROR_TYPE, 0, QStringLiteral("lost")));
  EXPECT_TRUE(unreachable.entries().isEmpty());
}
