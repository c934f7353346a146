#include "platform/tables/TableReaderChild.h"

#include <unistd.h>

// The answer is complete when this returns: no destructor of a library that
// just read a damaged file is run.
int main(int argc, char* argv[]) { _exit(platform::RunTableReaderChild(argc, argv)); }
