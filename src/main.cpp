#include "app/ZahloraMain.h"

int main(int argc, char* argv[]) { return RunZahlora(argc, argv); }
