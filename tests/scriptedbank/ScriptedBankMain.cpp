// The program with the scripted bank of the tests in place of the line to a
// bank server: the same main block as `zahlora`, with the bank named by the
// script in ZAHLORA_SCRIPTED_BANK. Built for the tests only, never shipped.
// ZAHLORA_KILL_AT ("recorded" or "in-place") kills the program at that
// moment of an export: its payment file recorded, or in place and its orders
// not yet marked.

#include "app/ZahloraMain.h"
#include "core/data/OrderClaim.h"
#include "support/ScriptedBankScript.h"

#include <csignal>
#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) {
  ZahloraStartHooks hooks;
  const QString script = qEnvironmentVariable("ZAHLORA_SCRIPTED_BANK");
  if (!script.isEmpty()) {
    std::shared_ptr<platform::banking::BankConnection> bank;
    try {
      bank = testsupport::LoadScriptedBank(script);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 2;
    }
    hooks.bankConnection = [bank] { return bank; };
  }
  const QString killAt = qEnvironmentVariable("ZAHLORA_KILL_AT");
  if (!killAt.isEmpty()) {
    const TOrderClaim::Step step =
        killAt == QStringLiteral("recorded") ? TOrderClaim::Step::Recorded : TOrderClaim::Step::FileInPlace;
    TOrderClaim::SetStepHook([step](TOrderClaim::Step reached) {
      if (reached == step) std::raise(SIGKILL);
    });
  }
  return RunZahlora(argc, argv, hooks);
}
