#pragma once
// The border styles of the program's forms.

#include <QObject>

namespace VantoForms {
Q_NAMESPACE
enum TFormBorderStyle : int { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
Q_ENUM_NS(TFormBorderStyle)
}  // namespace VantoForms

using VantoForms::TFormBorderStyle;
using VantoForms::bsDialog;
using VantoForms::bsNone;
using VantoForms::bsSingle;
using VantoForms::bsSizeable;
using VantoForms::bsSizeToolWin;
using VantoForms::bsToolWindow;
