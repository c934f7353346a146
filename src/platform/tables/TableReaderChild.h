#pragma once
// The child process that reads workbooks (.xls, through FreeXL) and Access
// databases (through libmdb) for the program, so that a damaged file that
// makes one of these libraries crash, loop or swallow memory takes down only
// the child. It is the helper program zahlora-table-reader, started as
//   zahlora-table-reader KIND OPERATION PATH [TABLE]
// with KIND "xls" or "access" and OPERATION "tables", "columns" (of TABLE)
// or "rows" (of TABLE), and answers with TableReaderMessages on file
// descriptor 3.

namespace platform {

inline constexpr const char* kTableReaderXls = "xls";
inline constexpr const char* kTableReaderAccess = "access";
inline constexpr const char* kTableReaderTables = "tables";
inline constexpr const char* kTableReaderColumns = "columns";
inline constexpr const char* kTableReaderRows = "rows";

// The helper program's main: 0 after a whole answer (rows, names or a
// refusal), else not 0.
int RunTableReaderChild(int argc, char** argv);

}  // namespace platform
