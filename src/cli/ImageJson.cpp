/*
 * Translates between the editor's view of an image and JSON in both directions, and checks that
 * stored edits survive a round trip. editorContentsToJson turns the contents variant (KBX, call
 * panel or KS700) into one object of controls, flats and keys. applyEdits walks the same variant
 * and writes JSON members back under each format's editability rules, then rejects any member it
 * did not use. verifyStoredAsGiven runs after the image is stored: it reloads the stored bytes and
 * compares only what the edits named. Problems are raised as EditsError with a usage or refusal
 * status.
 */
#include "cli/ImageJson.h"

#ifdef TKM_CLI_HAS_JSON

#include "image/CallCodes.h"
#include "image/ControlTables.h"
#include "image/EditorValues.h"
#include "image/ImageCodec.h"
#include "image/TextNumbers.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <set>

namespace tkm::cli {

namespace {

// Statuses carried by EditsError. Usage marks malformed edits. Refused marks well-formed edits
// that the editor forbids or that the image cannot hold as given.
constexpr int Usage = 2;
constexpr int Refused = 1;

// Members that info prints only to describe the image. They seed the used set, so they are
// accepted in edits and ignored.
const std::set<QString> DescriptiveMembers{"format",   "caption",        "readOnly",
                                           "enabled",  "firstFlatLabel", "programVersion",
                                           "keyCount", "warnings"};

QString q(const std::string& text) {
    return QString::fromStdString(text);
}
QString q(const char* text) {
    return QString::fromUtf8(text);
}

// ---- values to JSON

template <class Settings>
void putControls(QJsonObject& out, const Settings& settings,
                 std::span<const ControlField<Settings>> controls) {
    // Each control becomes a member named after it, so the members depend on the format's control
    // table.
    for (const auto& control : controls)
        out[q(control.name)] = editorValueJson(controlValue(settings, control));
}

// A table row as an object: each column's name with its cell.
template <std::size_t N>
QJsonObject rowJson(const char* const (&columns)[N], const std::vector<EditorValue>& values) {
    QJsonObject row;
    // Stops at the shorter of the values and the column names, so extra values get no member.
    for (std::size_t i = 0; i < values.size() && i < N; ++i)
        row[q(columns[i])] = editorValueJson(values[i]);
    return row;
}

// The call-code column is filled in only when withCallCode is set, which here means call panels.
QJsonArray keysJson(const std::vector<KeyRow>& keys, bool withCallCode) {
    QJsonArray rows;
    for (const auto& key : keys)
        rows.append(rowJson(KeyColumns, keyValues(key, withCallCode)));
    return rows;
}

QJsonArray flatsJson(const std::vector<CallPanelFlat>& flats) {
    QJsonArray rows;
    for (const auto& flat : flats)
        rows.append(rowJson(CallPanelFlatColumns, flatValues(flat)));
    return rows;
}

QJsonArray flatsJson(const std::vector<Ks700Flat>& flats) {
    QJsonArray rows;
    for (const auto& flat : flats)
        rows.append(rowJson(Ks700FlatColumns, flatValues(flat)));
    return rows;
}

// ---- edits from JSON

[[noreturn]] void malformed(const QString& what) {
    throw EditsError("edits: " + what.toStdString(), Usage);
}

[[noreturn]] void notEditable(const QString& name) {
    throw EditsError("Поле " + name.toStdString() + " недоступно для изменения", Refused);
}

std::string textOf(const QJsonValue& value, const QString& name) {
    if (!value.isString())
        malformed(name + " must be a string");
    return value.toString().toStdString();
}

bool boolOf(const QJsonValue& value, const QString& name) {
    if (!value.isBool())
        malformed(name + " must be true or false");
    return value.toBool();
}

int intOf(const QJsonValue& value, const QString& name) {
    const double number = value.toDouble();
    if (!value.isDouble() || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max() || number != std::trunc(number))
        malformed(name + " must be an integer");
    return static_cast<int>(number);
}

// JSON null clears the value; anything else must be an integer.
std::optional<int> optionalIntOf(const QJsonValue& value, const QString& name) {
    if (value.isNull())
        return std::nullopt;
    return intOf(value, name);
}

// Sets `target` from `value`; a control the editor would not let the user change keeps its
// value, and a different value is refused.
template <class T> void assign(T& target, T value, bool editable, const QString& name) {
    // An unchanged value is accepted even for a locked control, so info output can be fed back
    // unedited. Only an actual change to a locked control is refused.
    if (value == target)
        return;
    if (!editable)
        notEditable(name);
    target = std::move(value);
}

template <class Settings>
void applyControls(Settings& settings, std::span<const ControlField<Settings>> controls,
                   const QJsonObject& edits, const std::function<bool(const char*)>& editable,
                   std::set<QString>& used) {
    // Controls absent from the edits keep their loaded values. Each present control is marked used
    // before its value type is checked.
    for (const auto& control : controls) {
        const QString name = q(control.name);
        if (!edits.contains(name))
            continue;
        used.insert(name);
        const QJsonValue value = edits[name];
        std::visit(
            [&](auto member) {
                auto& target = settings.*member;
                using V = std::decay_t<decltype(target)>;
                const bool canEdit = editable(control.name);
                if constexpr (std::is_same_v<V, std::string>) {
                    assign(target, textOf(value, name), canEdit, name);
                } else if constexpr (std::is_same_v<V, bool>) {
                    assign(target, boolOf(value, name), canEdit, name);
                } else if constexpr (std::is_same_v<V, std::optional<int>>) {
                    assign(target, optionalIntOf(value, name), canEdit, name);
                } else if (name == "ProductCode") {
                    const std::string text = textOf(value, name);
                    int index = -1;
                    for (std::size_t i = 0; i < control.items.size(); ++i)
                        if (text == control.items[i])
                            index = static_cast<int>(i);
                    if (index < 0)
                        malformed(name + " must be one of the model names");
                    assign(target, index, canEdit, name);
                } else {
                    assign(target, intOf(value, name), canEdit, name);
                }
            },
            control.member);
    }
}

// Rows cannot be added or removed. The array must hold exactly as many rows as the image already
// has, and every row must be an object.
QJsonArray rowsOf(const QJsonObject& edits, const char* member, std::size_t expected) {
    const QJsonValue value = edits[member];
    if (!value.isArray())
        malformed(QString(member) + " must be an array");
    QJsonArray rows = value.toArray();
    if (static_cast<std::size_t>(rows.size()) != expected)
        malformed(QString(member) + " must have " + QString::number(expected) +
                  " rows, as the image has");
    for (const auto& row : rows)
        if (!row.isObject())
            malformed(QString(member) + " rows must be objects");
    return rows;
}

void checkColumns(const QJsonObject& row, std::initializer_list<const char*> known,
                  const char* table) {
    // Columns are matched by exact name. A column this table does not know makes the whole edit
    // malformed rather than being skipped.
    for (const QString& column : row.keys()) {
        bool found = false;
        for (const char* name : known)
            found = found || column == q(name);
        if (!found)
            malformed("unknown column " + column + " in " + table);
    }
}

// flatEditable decides whether a key may move to another flat. The key text itself is always
// written.
void applyKeys(std::vector<KeyRow>& keys, const QJsonObject& edits, bool flatEditable,
               std::set<QString>& used) {
    if (!edits.contains("keys"))
        return;
    used.insert("keys");
    const QJsonArray rows = rowsOf(edits, "keys", keys.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        checkColumns(row, {KeyColumns[0], KeyColumns[1], KeyColumns[2]}, "keys");
        KeyRow& key = keys[static_cast<std::size_t>(i)];
        const QString where = "keys[" + QString::number(i) + "]";
        if (row.contains(q(KeyColumns[0])))
            key.key = textOf(row[q(KeyColumns[0])], where + "." + q(KeyColumns[0]));
        if (row.contains(q(KeyColumns[1])))
            assign(key.flat, optionalIntOf(row[q(KeyColumns[1])], where), flatEditable,
                   where + "." + q(KeyColumns[1]));
        // The call-code column is worked out from the flats, never taken from the edits.
    }
}

void applyFlats(std::vector<CallPanelFlat>& flats, const QJsonObject& edits,
                std::set<QString>& used) {
    if (!edits.contains("flats"))
        return;
    used.insert("flats");
    const QJsonArray rows = rowsOf(edits, "flats", flats.size());
    const auto* c = CallPanelFlatColumns;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        checkColumns(row, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10]},
                     "flats");
        CallPanelFlat& flat = flats[static_cast<std::size_t>(i)];
        const QString where = "flats[" + QString::number(i) + "].";
        auto has = [&](const char* column) { return row.contains(q(column)); };
        // A flat's number is fixed: a row may repeat it but never change it.
        if (has(c[0]))
            assign(flat.number, intOf(row[q(c[0])], where + q(c[0])), false, where + q(c[0]));
        if (has(c[1]))
            flat.PF010 = textOf(row[q(c[1])], where + q(c[1]));
        // Columns c[2] to c[5] map in order to PF020 through PF050.
        bool* flags[] = {&flat.PF020, &flat.PF030, &flat.PF040, &flat.PF050};
        for (int f = 0; f < 4; ++f)
            if (has(c[2 + f]))
                *flags[f] = boolOf(row[q(c[2 + f])], where + q(c[2 + f]));
        if (has(c[6]))
            flat.individualCode = textOf(row[q(c[6])], where + q(c[6]));
        if (has(c[7]))
            flat.PF060 = boolOf(row[q(c[7])], where + q(c[7]));
    }
}

void applyFlats(std::vector<Ks700Flat>& flats, const QJsonObject& edits, std::set<QString>& used) {
    if (!edits.contains("flats"))
        return;
    used.insert("flats");
    const QJsonArray rows = rowsOf(edits, "flats", flats.size());
    const auto* c = Ks700FlatColumns;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        checkColumns(row, {c[0], c[1], c[2]}, "flats");
        Ks700Flat& flat = flats[static_cast<std::size_t>(i)];
        const QString where = "flats[" + QString::number(i) + "].";
        if (row.contains(q(c[0])))
            assign(flat.number, intOf(row[q(c[0])], where + q(c[0])), false, where + q(c[0]));
        if (row.contains(q(c[1])))
            flat.switchedOff = boolOf(row[q(c[1])], where + q(c[1]));
        if (row.contains(q(c[2])))
            flat.code = textOf(row[q(c[2])], where + q(c[2]));
    }
}

} // namespace

// Gives null for an empty value, a string for text, and the value's own JSON type for anything
// else.
QJsonValue editorValueJson(const EditorValue& value) {
    return std::visit(
        [](const auto& v) -> QJsonValue {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return QJsonValue(QJsonValue::Null);
            else if constexpr (std::is_same_v<V, std::string>)
                return q(v);
            else
                return QJsonValue(v);
        },
        value);
}

// ImageFormat::Unknown and any unlisted value both give "unknown".
const char* formatJsonName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Kbx:
        return "kbx";
    case ImageFormat::CallPanel:
        return "call-panel";
    case ImageFormat::Ks700:
        return "ks700";
    case ImageFormat::Unknown:
        break;
    }
    return "unknown";
}

QJsonObject editorContentsToJson(const EditorContents& contents) {
    // firstFlatLabel starts as null and is filled in only for call panels.
    QJsonObject out{{"format", formatJsonName(contents.format())},
                    {"caption", q(contents.caption)},
                    {"programVersion", contents.programVersion},
                    {"keyCount", contents.keyCount},
                    {"firstFlatLabel", QJsonValue(QJsonValue::Null)}};
    QJsonArray warnings;
    for (const auto& warning : contents.warnings)
        warnings.append(QJsonObject{{"title", q(warning.title)}, {"text", q(warning.text)}});
    out["warnings"] = warnings;

    std::visit(
        [&](const auto& edit) {
            using E = std::decay_t<decltype(edit)>;
            if constexpr (std::is_same_v<E, KbxEdit>) {
                putControls(out, edit.settings, kbxControls());
                // readOnly tells which controls this image locks. KBX locks none, so it gets an
                // empty object and an empty flats array.
                out["readOnly"] = QJsonObject{};
                out["flats"] = QJsonArray{};
                out["keys"] = keysJson(edit.keys, false);
            } else if constexpr (std::is_same_v<E, CallPanelEdit>) {
                putControls(out, edit.settings, callPanelControls());
                out["readOnly"] = QJsonObject{{"RegNumber", edit.regNumberReadOnly}};
                QJsonObject enabled;
                // These enabled states are the ones applyEdits later consults to decide which
                // call-panel controls may change.
                for (const auto& [name, state] : edit.enabled)
                    enabled[q(name)] = state;
                out["enabled"] = enabled;
                out["firstFlatLabel"] = q(edit.firstFlatLabel);
                out["flats"] = flatsJson(edit.flats);
                out["keys"] = keysJson(edit.keys, true);
            } else {
                putControls(out, edit.settings, ks700Controls());
                out["readOnly"] =
                    QJsonObject{{"cxMaskEditSerialNumber", edit.serialNumberReadOnly}};
                out["flats"] = flatsJson(edit.flats);
                out["keys"] = keysJson(edit.keys, false);
            }
        },
        contents.edit);
    return out;
}

void applyEdits(EditorContents& contents, const QJsonObject& edits) {
    // Starting from the descriptive members means those members never count as unknown.
    std::set<QString> used = DescriptiveMembers;
    std::visit(
        [&](auto& edit) {
            using E = std::decay_t<decltype(edit)>;
            if constexpr (std::is_same_v<E, KbxEdit>) {
                applyControls(
                    edit.settings, kbxControls(), edits, [](const char*) { return true; }, used);
                applyKeys(edit.keys, edits, false, used);
            } else if constexpr (std::is_same_v<E, CallPanelEdit>) {
                applyControls(
                    edit.settings, callPanelControls(), edits,
                    [&](const char* name) {
                        const std::string_view control(name);
                        // On a call panel, the program and product codes are never editable.
                        // RegNumber is locked when the image marks it read-only. Any other control
                        // is editable unless the enabled map lists it as disabled.
                        if (control == "ProgramCode" || control == "ProductCode")
                            return false;
                        if (control == "RegNumber" && edit.regNumberReadOnly)
                            return false;
                        const auto state = edit.enabled.find(name);
                        return state == edit.enabled.end() || state->second;
                    },
                    used);
                applyFlats(edit.flats, edits, used);
                // On KBX and call panels a key keeps its flat; only KS700 lets a key move between
                // flats.
                applyKeys(edit.keys, edits, false, used);
                // Values beyond what the controls hold are refused before the call codes are
                // worked out from them.
                checkControlValues(edit.settings, callPanelControls());
                recomputeCallCodes(edit, contents.programVersion);
            } else {
                applyControls(
                    edit.settings, ks700Controls(), edits,
                    [&](const char* name) {
                        // Only the serial number control can be locked here, and only when the
                        // image marks it read-only.
                        return std::string_view(name) != "cxMaskEditSerialNumber" ||
                               !edit.serialNumberReadOnly;
                    },
                    used);
                applyFlats(edit.flats, edits, used);
                applyKeys(edit.keys, edits, true, used);
            }
        },
        contents.edit);
    // Checked after every table has been applied, because only then is the used set complete.
    for (const QString& member : edits.keys())
        if (!used.count(member))
            malformed("unknown member " + member);
}

namespace {

// A value as the image gives it back may differ from the one given only in the case of its
// letters and in leading zeros.
std::string normalised(std::string text) {
    // "007ab" becomes "7AB", and "000" becomes the empty string, so "000", "0" and "" all compare
    // equal.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const auto first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string shown(const std::string& text) {
    return "\"" + text + "\"";
}
std::string shown(bool value) {
    return value ? "true" : "false";
}
std::string shown(int value) {
    return std::to_string(value);
}
std::string shown(const std::optional<int>& value) {
    return value ? std::to_string(*value) : "null";
}

// Raised as a refusal that names the place and shows both the value asked for and the value the
// image would hold.
[[noreturn]] void notAsGiven(const std::string& where, const std::string& given,
                             const std::string& stored) {
    throw EditsError("Значение " + given +
                         " не записывается в образ как задано (в образе было бы " + stored +
                         ") (at " + where + ")",
                     Refused);
}

template <class T> void compare(const T& given, const T& stored, const std::string& where) {
    // Strings must match up to letter case and leading zeros; every other type must match exactly.
    if constexpr (std::is_same_v<T, std::string>) {
        if (normalised(given) != normalised(stored))
            notAsGiven(where, shown(given), shown(stored));
    } else if (given != stored) {
        notAsGiven(where, shown(given), shown(stored));
    }
}

template <class Settings>
void compareControls(const Settings& given, const Settings& stored,
                     std::span<const ControlField<Settings>> controls, const QJsonObject& edits) {
    for (const auto& control : controls) {
        // Only controls named in the edits are checked, so untouched controls are never refused.
        if (!edits.contains(q(control.name)))
            continue;
        std::visit(
            [&](auto member) {
                compare(given.*member, stored.*member, std::string("control ") + control.name);
            },
            control.member);
    }
}

// The part of a key row's text a slot keeps: `width` digits, a ROM code giving the low bytes
// of its serial number from character `romFirst` on.
std::string slotPart(const std::string& key, std::size_t width, std::size_t romFirst) {
    // A 16-character key keeps `width` characters starting at `romFirst`, a longer key keeps its
    // last `width`, and a shorter key is kept whole. With width 8 and romFirst 6, a 16-character
    // key keeps its characters 6 to 13, and a 10-character key keeps its last 8.
    const std::size_t length = charCount(key);
    if (length == 16)
        return std::string(charSlice(key, romFirst, width));
    if (length > width)
        return std::string(lastChars(key, width));
    return key;
}

void compareSlots(const std::vector<KeyRow>& given, const std::vector<KeyRow>& stored,
                  std::size_t width, std::size_t romFirst) {
    // The given text is first cut to what a slot holds, so a key is not refused merely because the
    // slot keeps only part of it.
    for (std::size_t i = 0; i < given.size() && i < stored.size(); ++i)
        compare(slotPart(given[i].key, width, romFirst), stored[i].key,
                "keys[" + std::to_string(i) + "]." + KeyColumns[0]);
}

// The KS700 keeps its keys packed by flat: each flat's keys in table order.
std::map<int, std::vector<std::string>> keysByFlat(const std::vector<KeyRow>& keys) {
    std::map<int, std::vector<std::string>> byFlat;
    for (const auto& key : keys)
        if (key.flat && !key.key.empty())
            byFlat[*key.flat].push_back(normalised(key.key));
    return byFlat;
}

void compareEdit(const KbxEdit& given, const KbxEdit& stored, const QJsonObject& edits) {
    compareControls(given.settings, stored.settings, kbxControls(), edits);
    if (edits.contains("keys"))
        compareSlots(given.keys, stored.keys, 8, 6);
}

void compareEdit(const CallPanelEdit& given, const CallPanelEdit& stored,
                 const QJsonObject& edits) {
    compareControls(given.settings, stored.settings, callPanelControls(), edits);
    if (edits.contains("flats")) {
        const auto* c = CallPanelFlatColumns;
        for (std::size_t i = 0; i < given.flats.size() && i < stored.flats.size(); ++i) {
            const auto& g = given.flats[i];
            const auto& s = stored.flats[i];
            const std::string row = "flats[" + std::to_string(i) + "].";
            // Only the columns applyFlats writes are compared. The number column is skipped
            // because it cannot change.
            compare(g.PF010, s.PF010, row + c[1]);
            compare(g.PF020, s.PF020, row + c[2]);
            compare(g.PF030, s.PF030, row + c[3]);
            compare(g.PF040, s.PF040, row + c[4]);
            compare(g.PF050, s.PF050, row + c[5]);
            compare(g.individualCode, s.individualCode, row + c[6]);
            compare(g.PF060, s.PF060, row + c[7]);
        }
    }
    if (edits.contains("keys"))
        compareSlots(given.keys, stored.keys, 6, 8);
}

void compareEdit(const Ks700Edit& given, const Ks700Edit& stored, const QJsonObject& edits) {
    compareControls(given.settings, stored.settings, ks700Controls(), edits);
    if (edits.contains("flats")) {
        const auto* c = Ks700FlatColumns;
        for (std::size_t i = 0; i < given.flats.size() && i < stored.flats.size(); ++i) {
            const std::string row = "flats[" + std::to_string(i) + "].";
            compare(given.flats[i].switchedOff, stored.flats[i].switchedOff, row + c[1]);
            compare(given.flats[i].code, stored.flats[i].code, row + c[2]);
        }
    }
    if (edits.contains("keys")) {
        const auto givenKeys = keysByFlat(given.keys);
        const auto storedKeys = keysByFlat(stored.keys);
        // Every key given for a flat must come back at the same position. A flat with no stored
        // keys is refused showing null, and a missing position compares against "-".
        for (const auto& [flat, keys] : givenKeys) {
            const auto found = storedKeys.find(flat);
            const std::string where = "keys of flat " + std::to_string(flat);
            if (found == storedKeys.end())
                notAsGiven(where, shown(keys.front()), "null");
            for (std::size_t i = 0; i < keys.size(); ++i)
                compare(keys[i], i < found->second.size() ? found->second[i] : std::string("-"),
                        where);
        }
    }
}

} // namespace

void verifyStoredAsGiven(const EditorContents& edited, std::span<const uint8_t> stored,
                         const QJsonObject& edits) {
    // The stored bytes are read back with the same call info uses, so the check sees what the
    // editor would show.
    const EditorContents back = loadImage(stored, 0);
    std::visit(
        [&](const auto& given) {
            using E = std::decay_t<decltype(given)>;
            const auto* again = std::get_if<E>(&back.edit);
            // If the reload gives a different format, the result is refused before any field is
            // compared.
            if (!again)
                throw EditsError("Образ после записи не читается как прежний", Refused);
            compareEdit(given, *again, edits);
        },
        edited.edit);
}

void printJson(const QJsonDocument& document) {
    // The indented JSON is written as raw bytes to stdout.
    const QByteArray json = document.toJson(QJsonDocument::Indented);
    std::cout.write(json.constData(), json.size());
}

} // namespace tkm::cli

#endif
