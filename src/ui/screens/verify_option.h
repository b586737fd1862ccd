// The "check after writing" option of the confirmation screens and the line
// the result screens show about it; its check box style serves the clone's
// "used areas only" option too.
#pragma once

#include <QString>

class QCheckBox;
class QWidget;

namespace velmora {

// "Nach dem Schreiben prüfen (empfohlen)", keyboard-reachable, `checked` at first.
QCheckBox* verify_checkbox(QWidget* parent, bool checked);

// "Nur belegte Bereiche kopieren (schneller)", the same style, `checked` at first.
QCheckBox* used_only_checkbox(QWidget* parent, bool checked);

// What a result screen says about the read-back: "Überprüft ✓" when the
// written bytes were read back and matched, else "nicht geprüft".
QString verify_summary(bool verified);

}  // namespace velmora
