#include "app/ZahloraMain.h"
#include "platform/SecretText.h"

int main(int argc, char* argv[]) {
  // Before anything can fail (a display that does not answer ends the
  // process inside Qt): no core file, and no PIN left in the argument memory.
  platform::ForbidProcessDumps();
  platform::ArgumentCopy arguments = TakeOverArguments(argc, argv);
  return RunZahlora(arguments.count(), arguments.values());
}
