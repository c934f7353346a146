#pragma once
// Creating hard links with the contract of the Windows entry points: a
// Boolean result and the reason in the thread's last error (87 for a missing
// name, 123 for a network-form path, else the code of the failed call).

#include <QByteArray>
#include <QString>

class TAccessControlList;

// pSecurityAttributes is reserved and must be null: a hard link shares the
// security of the file it names.
bool CreateHardLinkW(const QString& pNewLink, const QString& pExisting, const TAccessControlList* pSecurityAttributes);
// The same with names in the ANSI code page (Windows-1252).
bool CreateHardLinkA(const QByteArray& pNewLink, const QByteArray& pExisting,
                     const TAccessControlList* pSecurityAttributes);
