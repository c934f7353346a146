#pragma once
// The folders of the XDG base-directory and user-directory conventions, which
// stand in for the special folders of the program. Every function returns an
// absolute path without a trailing "/" or, where none is configured and no
// default applies, an empty string. The environment is read on every call, so
// tests can point HOME and the XDG variables at temporary folders.

#include <QString>

namespace platform::xdg {

QString homeDir();        // $HOME
QString dataHome();       // $XDG_DATA_HOME or ~/.local/share
QString configHome();     // $XDG_CONFIG_HOME or ~/.config
QString stateHome();      // $XDG_STATE_HOME or ~/.local/state
QString cacheHome();      // $XDG_CACHE_HOME or ~/.cache
QString runtimeDir();     // $XDG_RUNTIME_DIR, may be empty
QString tempDir();        // $TMPDIR or /tmp

// xdg-user-dirs ($XDG_CONFIG_HOME/user-dirs.dirs): the folder configured
// under XDG_<name>_DIR, else the environment variable of that name, else
// ~/<fallback>. `name` is one of DESKTOP, DOCUMENTS, DOWNLOAD, MUSIC,
// PICTURES, PUBLICSHARE, TEMPLATES, VIDEOS.
QString userDir(const QString& name);
inline QString desktopDir() { return userDir(QStringLiteral("DESKTOP")); }
inline QString documentsDir() { return userDir(QStringLiteral("DOCUMENTS")); }
inline QString picturesDir() { return userDir(QStringLiteral("PICTURES")); }
inline QString templatesDir() { return userDir(QStringLiteral("TEMPLATES")); }
inline QString musicDir() { return userDir(QStringLiteral("MUSIC")); }
inline QString videosDir() { return userDir(QStringLiteral("VIDEOS")); }
inline QString downloadDir() { return userDir(QStringLiteral("DOWNLOAD")); }

// Machine-wide folders.
QString commonAppDataDir();  // /var/lib
QString programFilesDir();   // /opt

}  // namespace platform::xdg
