/*
 * Moves a device's settings between a settings struct and the named controls of a panel, in both
 * directions. Both directions are driven by a list of ControlField entries, each pairing a
 * control's object name with a member pointer. showSettings fills the controls and readSettings
 * reads them back, each choosing the widget type from the member's type: text goes to line edits,
 * flags to check boxes, optional and list-kind numbers to combo-box indexes, and other numbers to
 * spin boxes. Every control is looked up by name on each call. The templates are defined here, so
 * only the three settings types instantiated at the end can use them.
 */
#include "editor/ControlBinding.h"

#include "core/Errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <optional>

namespace tkm {

namespace {

// Looks the control up by object name and widget type on each call; a missing control, or one of
// another type, fails the require check.
template <class W> W* control(const QWidget* panel, const char* name) {
    auto* widget = panel->findChild<W*>(QString::fromLatin1(name));
    require(widget != nullptr, "DeviceInfoUnit");
    return widget;
}

void showNumber(QSpinBox* spin, int value) {
    // A value the image holds outside the usual range is still shown as it is.
    const int declaredMin = spin->property("declaredMinimum").toInt();
    const int declaredMax = spin->property("declaredMaximum").toInt();
    // The range is widened to take the value: declared 0..99 with a value of 150 gives 0..150,
    // where setValue would otherwise clamp to 99; absent properties read as 0.
    spin->setRange(std::min(declaredMin, value), std::max(declaredMax, value));
    spin->setValue(value);
}

} // namespace

void setMaskedText(QLineEdit* edit, const QString& text) {
    const QString mask = edit->property(EditMaskProperty).toString();
    // The mask goes on before the text, so the text is shaped by it.
    edit->setInputMask(mask);
    edit->setText(text);
    // When the mask changes the text (a value that does not fit it), the mask is dropped and the
    // text set again, so the value is shown unchanged.
    if (!mask.isEmpty() && edit->text() != text) {
        edit->setInputMask(QString());
        edit->setText(text);
    }
}

template <class Settings>
void showSettings(QWidget* panel, const Settings& settings,
                  std::span<const ControlField<Settings>> controls) {
    for (const auto& field : controls) {
        std::visit(
            [&](auto member) {
                const auto& value = settings.*member;
                using V = std::decay_t<decltype(value)>;
                // The branch is chosen by the member's type at compile time; only plain int
                // members choose at run time, by the field's kind, between a combo-box index and a
                // spin box.
                if constexpr (std::is_same_v<V, std::string>) {
                    setMaskedText(control<QLineEdit>(panel, field.name),
                                  QString::fromStdString(value));
                } else if constexpr (std::is_same_v<V, bool>) {
                    control<QCheckBox>(panel, field.name)->setChecked(value);
                } else if constexpr (std::is_same_v<V, std::optional<int>>) {
                    if (value) // no valid choice: the list keeps its selection
                        control<QComboBox>(panel, field.name)->setCurrentIndex(*value);
                } else if (field.kind == ControlKind::List) {
                    control<QComboBox>(panel, field.name)->setCurrentIndex(value);
                } else {
                    showNumber(control<QSpinBox>(panel, field.name), value);
                }
            },
            field.member);
    }
}

template <class Settings>
void readSettings(const QWidget* panel, Settings& settings,
                  std::span<const ControlField<Settings>> controls) {
    for (const auto& field : controls) {
        std::visit(
            [&](auto member) {
                auto& value = settings.*member;
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<V, std::string>) {
                    value = control<QLineEdit>(panel, field.name)->text().toStdString();
                } else if constexpr (std::is_same_v<V, bool>) {
                    value = control<QCheckBox>(panel, field.name)->isChecked();
                } else if constexpr (std::is_same_v<V, std::optional<int>>) {
                    const int index = control<QComboBox>(panel, field.name)->currentIndex();
                    // A combo box with no selection reads -1, which is stored as no value; a plain
                    // int list member below keeps -1 as it is.
                    value = index < 0 ? std::nullopt : std::optional<int>(index);
                } else if (field.kind == ControlKind::List) {
                    value = control<QComboBox>(panel, field.name)->currentIndex();
                } else {
                    value = control<QSpinBox>(panel, field.name)->value();
                }
            },
            field.member);
    }
}

// Since the templates are defined only in this file, these instantiations decide which settings
// types other files can pass.
template void showSettings(QWidget*, const KbxSettings&,
                           std::span<const ControlField<KbxSettings>>);
template void showSettings(QWidget*, const CallPanelSettings&,
                           std::span<const ControlField<CallPanelSettings>>);
template void showSettings(QWidget*, const Ks700Settings&,
                           std::span<const ControlField<Ks700Settings>>);
template void readSettings(const QWidget*, KbxSettings&,
                           std::span<const ControlField<KbxSettings>>);
template void readSettings(const QWidget*, CallPanelSettings&,
                           std::span<const ControlField<CallPanelSettings>>);
template void readSettings(const QWidget*, Ks700Settings&,
                           std::span<const ControlField<Ks700Settings>>);

} // namespace tkm
