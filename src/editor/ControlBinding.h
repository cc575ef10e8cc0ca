#pragma once
// Shows the settings values of a panel in its controls and reads them back, by the control
// tables of the image layer: each value goes to the widget whose object name is the control's
// component name (a line edit, tick box, list or spin field by the control's kind).

#include "image/ControlTables.h"

#include <QString>

class QLineEdit;
class QWidget;

namespace tkm {

template <class Settings>
void showSettings(QWidget* panel, const Settings& settings,
                  std::span<const ControlField<Settings>> controls);

// `settings` keeps values whose control holds none (a list with nothing selected).
template <class Settings>
void readSettings(const QWidget* panel, Settings& settings,
                  std::span<const ControlField<Settings>> controls);

// The property of a line edit holding the input mask it uses whenever the text fits it.
inline constexpr const char* EditMaskProperty = "editMask";

// Sets a masked field's text. A loaded text that its mask would alter (a letter in a digits
// field, too many characters) is shown unmasked, so that nothing changes unless the user types.
void setMaskedText(QLineEdit* edit, const QString& text);

} // namespace tkm
