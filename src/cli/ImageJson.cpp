#include "cli/ImageJson.h"

#ifdef TKM_CLI_HAS_JSON

#include "image/CallCodes.h"
#include "image/ControlTables.h"
#include "image/EditorValues.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace tkm::cli {

namespace {

constexpr int usage = 2;
constexpr int refused = 1;

const std::set<QString> descriptiveMembers{"format",   "caption",        "readOnly",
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
    for (const auto& control : controls)
        out[q(control.name)] = editorValueJson(controlValue(settings, control));
}

// A table row as an object: each column's name with its cell.
template <std::size_t N>
QJsonObject rowJson(const char* const (&columns)[N], const std::vector<EditorValue>& values) {
    QJsonObject row;
    for (std::size_t i = 0; i < values.size() && i < N; ++i)
        row[q(columns[i])] = editorValueJson(values[i]);
    return row;
}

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
    throw EditsError("edits: " + what.toStdString(), usage);
}

[[noreturn]] void notEditable(const QString& name) {
    throw EditsError("Поле " + name.toStdString() + " недоступно для изменения", refused);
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

std::optional<int> optionalIntOf(const QJsonValue& value, const QString& name) {
    if (value.isNull())
        return std::nullopt;
    return intOf(value, name);
}

// Sets `target` from `value`; a control the editor would not let the user change keeps its
// value, and a different value is refused.
template <class T> void assign(T& target, T value, bool editable, const QString& name) {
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

QJsonArray rowsOf(const QJsonObject& edits, const char* member, std::size_t expected) {
    const QJsonValue value = edits[member];
    if (!value.isArray())
        malformed(QString(member) + " must be an array");
    const QJsonArray rows = value.toArray();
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
    for (const QString& column : row.keys()) {
        bool found = false;
        for (const char* name : known)
            found = found || column == q(name);
        if (!found)
            malformed("unknown column " + column + " in " + table);
    }
}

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
        if (has(c[0]))
            assign(flat.number, intOf(row[q(c[0])], where + q(c[0])), false, where + q(c[0]));
        if (has(c[1]))
            flat.PF010 = textOf(row[q(c[1])], where + q(c[1]));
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
                out["readOnly"] = QJsonObject{};
                out["flats"] = QJsonArray{};
                out["keys"] = keysJson(edit.keys, false);
            } else if constexpr (std::is_same_v<E, CallPanelEdit>) {
                putControls(out, edit.settings, callPanelControls());
                out["readOnly"] = QJsonObject{{"RegNumber", edit.regNumberReadOnly}};
                QJsonObject enabled;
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
    std::set<QString> used = descriptiveMembers;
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
                        if (control == "ProgramCode" || control == "ProductCode")
                            return false;
                        if (control == "RegNumber" && edit.regNumberReadOnly)
                            return false;
                        const auto state = edit.enabled.find(name);
                        return state == edit.enabled.end() || state->second;
                    },
                    used);
                applyFlats(edit.flats, edits, used);
                applyKeys(edit.keys, edits, false, used);
                recomputeCallCodes(edit, contents.programVersion);
            } else {
                applyControls(
                    edit.settings, ks700Controls(), edits,
                    [&](const char* name) {
                        return std::string_view(name) != "cxMaskEditSerialNumber" ||
                               !edit.serialNumberReadOnly;
                    },
                    used);
                applyFlats(edit.flats, edits, used);
                applyKeys(edit.keys, edits, true, used);
            }
        },
        contents.edit);
    for (const QString& member : edits.keys())
        if (!used.count(member))
            malformed("unknown member " + member);
}

} // namespace tkm::cli

#endif
