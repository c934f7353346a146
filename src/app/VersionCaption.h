#pragma once

#include <QString>

// The main window's caption: "<application title> Version: <product version>".
QString VersionCaption();
