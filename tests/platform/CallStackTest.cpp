/*
 * Checks how call stacks are captured and turned into names, and how the last thrown exception is
 * remembered. A throw leaves a per-thread record with type, message and stack, which lastThrown
 * still returns after the exception was caught. Raw addresses become module and function names
 * through resolve, while demangle and splitFunctionName work on the text of names alone.
 */
#include "platform/CallStack.h"

#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform::callstack;

namespace {

struct Thrower {
  // Without noinline the compiler could merge this function into the test, and the frame expected
  // right after __cxa_throw would be missing.
  __attribute__((noinline)) static void raiseRangeError(int value) {
    if (value > 0) throw std::range_error("value out of range");
  }
};

__attribute__((noinline)) std::vector<Address> captureHere() { return capture(); }

QString functionAt(Address a) { return resolve(a).function; }

}  // namespace

TEST(CallStack, AThrownExceptionKeepsTheStackOfItsThrowPoint) {
  try {
    Thrower::raiseRangeError(1);
  } catch (const std::exception&) {
  }
  ThrownException last;
  ASSERT_TRUE(lastThrown(last));
  EXPECT_TRUE(last.isStdException);
  EXPECT_EQ(last.typeName, QStringLiteral("std::range_error"));
  EXPECT_EQ(last.message, QStringLiteral("value out of range"));
  ASSERT_GE(last.stack.size(), 2u);
  // The stack starts at the runtime's throw function, so the code that threw is at index 1.
  EXPECT_EQ(functionAt(last.stack[0]), QStringLiteral("__cxa_throw"));
  EXPECT_TRUE(functionAt(last.stack[1]).contains(QStringLiteral("Thrower::raiseRangeError")))
      << functionAt(last.stack[1]).toStdString();

  // A throw inside the C++ library is recorded too, with the library named.
  try {
    // The vector is empty, so at(3) throws from a helper inside libstdc++, and index 1 lies in
    // that library instead of in this program.
    std::vector<int> v;
    (void)v.at(3);
  } catch (const std::out_of_range&) {
  }
  ASSERT_TRUE(lastThrown(last));
  EXPECT_EQ(last.typeName, QStringLiteral("std::out_of_range"));
  EXPECT_TRUE(resolve(last.stack[1]).modulePath.contains(QStringLiteral("libstdc++"))) << resolve(last.stack[1]).modulePath.toStdString();

  // Non-class exceptions are recorded without a message; other threads have their own record.
  try {
    throw 42;
  } catch (int) {
  }
  ASSERT_TRUE(lastThrown(last));
  EXPECT_FALSE(last.isStdException);
  EXPECT_EQ(last.typeName, QStringLiteral("int"));
  // The int record of the main thread still exists at this point, yet the new thread must find
  // none. Joining at once keeps the order fixed before the record is cleared.
  std::thread([] {
    ThrownException none;
    EXPECT_FALSE(lastThrown(none));
  }).join();
  clearLastThrown();
  EXPECT_FALSE(lastThrown(last));
}

TEST(CallStack, CaptureStartsInTheCallerAndNamesStaticFunctions) {
  const std::vector<Address> stack = captureHere();
  ASSERT_GE(stack.size(), 2u);
  // The first entry is the caller of capture, not capture itself. captureHere has internal
  // linkage, so the dynamic symbol table does not list it and its name has to come from another
  // source.
  EXPECT_TRUE(functionAt(stack[0]).contains(QStringLiteral("captureHere"))) << functionAt(stack[0]).toStdString();
  const Frame frame = resolve(stack[0]);
  EXPECT_TRUE(frame.modulePath.endsWith(QStringLiteral("test_platform")));
  // An address taken while a function runs lies past its first instruction, hence strictly
  // greater.
  EXPECT_GT(frame.address, frame.functionAddress);
  // No function lives at address 0, and resolve answers with an empty name.
  EXPECT_TRUE(resolve(0).function.isEmpty());
}

TEST(CallStack, CompilerClonesAreDemangledWithTheirSuffix) {
  EXPECT_EQ(demangle("_ZN2ns5Klass6methodEi"), QStringLiteral("ns::Klass::method(int)"));
  EXPECT_EQ(demangle("_ZN2ns5Klass6methodEi.cold"), QStringLiteral("ns::Klass::method(int) [clone .cold]"));
  EXPECT_EQ(demangle("main"), QStringLiteral("main"));
  QString scope, name;
  // The split drops both the parameter list and the clone suffix, so a clone gets the same scope
  // and name as its original function.
  splitFunctionName(demangle("_ZN2ns5Klass6methodEi.isra.0"), scope, name);
  EXPECT_EQ(scope + QStringLiteral("|") + name, QStringLiteral("ns::Klass|method"));
}

TEST(CallStack, FunctionNamesSplitIntoScopeAndName) {
  // The split belongs at the last "::" outside brackets. In the apply case those inside the
  // template arguments do not count, and the return type void is dropped. In the lambda case
  // operator() keeps its own parentheses and loses only the parameter list after them.
  const struct {
    const char* demangled;
    const char* scope;
    const char* name;
  } cases[] = {
      {"ns::Klass::method(int) const", "ns::Klass", "method"},
      {"freeFunction()", "", "freeFunction"},
      {"void ns::apply<std::pair<int, int> >(std::pair<int, int>)", "ns", "apply<std::pair<int, int> >"},
      {"(anonymous namespace)::helper(char const*)", "(anonymous namespace)", "helper"},
      {"Foo::run()::{lambda()#1}::operator()() const", "Foo::run()::{lambda()#1}", "operator()"},
      {"main", "", "main"},
  };
  for (const auto& c : cases) {
    QString scope, name;
    splitFunctionName(QString::fromUtf8(c.demangled), scope, name);
    EXPECT_EQ(scope, QString::fromUtf8(c.scope)) << c.demangled;
    EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.demangled;
  }
}
