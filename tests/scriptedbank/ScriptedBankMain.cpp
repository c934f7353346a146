// The program with the scripted bank of the tests in place of the line to a
// bank server: the same main block as `zahlora`, with the bank named by the
// script in ZAHLORA_SCRIPTED_BANK. Built for the tests only, never shipped.

#include "app/ZahloraMain.h"
#include "platform/SecretText.h"
#include "support/ScriptedBankScript.h"

#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) {
  platform::ForbidProcessDumps();
  platform::ArgumentCopy arguments = TakeOverArguments(argc, argv);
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
  return RunZahlora(arguments.count(), arguments.values(), hooks);
}
