/*
 * Builds the printed card of a site from its stored record. The record's image is decoded by
 * loadImage, the title and address come from the record, and the kind of device in the decoded
 * contents picks the fill function for the model, version, settings and table. Settings stored as
 * list indexes are shown as the text of the editor's matching control. The two layouts with flats
 * share flatRows for the flats-and-keys table.
 */
#include "report/SiteCard.h"

#include "core/Errors.h"
#include "data/SiteImages.h"
#include "image/ControlTables.h"
#include "image/ImageCodec.h"

#include <map>
#include <span>

namespace tkm {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The list text a settings control shows for `index`.
template <class Settings>
QString itemText(std::span<const ControlField<Settings>> controls, std::string_view name,
                 int index) {
    // Finds the control by name. An unknown name or an index outside its items falls back to the
    // bare number, so index 7 of a five-item list shows as 7.
    for (const auto& control : controls)
        if (name == control.name && index >= 0 && std::size_t(index) < control.items.size())
            return QString::fromUtf8(control.items[std::size_t(index)]);
    return QString::number(index);
}

QString allowed(bool on) {
    return on ? QStringLiteral("разрешён") : QStringLiteral("запрещён");
}
QString allowedPlural(bool on) {
    return on ? QStringLiteral("разрешены") : QStringLiteral("запрещены");
}

QString numberOrNone(int value) {
    // Zero is shown as a word, not as 0.
    return value == 0 ? QStringLiteral("нет") : QString::number(value);
}

// The captions of the call panels and the KS700 end in "версии " and the program's version.
QString versionFromCaption(const std::string& caption) {
    const QString text = q(caption);
    const QString marker = QStringLiteral("версии ");
    // Takes the text after the last marker, so an earlier occurrence does not count. Without the
    // marker the version is empty and the document leaves out its version line.
    const auto at = text.lastIndexOf(marker);
    return at < 0 ? QString() : text.mid(at + marker.size());
}

// One row per key of each flat, in the order of the keys table; a flat without keys gets one
// row with an empty key, so that every flat is listed.
template <class Flat, class MakeRow>
void flatRows(SiteCard& card, const std::vector<Flat>& flats, const std::vector<KeyRow>& keys,
              MakeRow makeRow) {
    // Keys with an empty id or no flat are skipped, and the map keeps each flat's keys in table
    // order. Keys whose flat number is not among the flats appear in no row.
    std::map<int, std::vector<const KeyRow*>> keysOfFlat;
    for (const auto& key : keys)
        if (!key.key.empty() && key.flat)
            keysOfFlat[*key.flat].push_back(&key);
    for (const auto& flat : flats) {
        const auto found = keysOfFlat.find(flat.number);
        if (found == keysOfFlat.end()) {
            card.rows.push_back(makeRow(flat, QString()));
            continue;
        }
        // A flat with two keys gives two rows that repeat its flat columns.
        for (const KeyRow* key : found->second)
            card.rows.push_back(makeRow(flat, q(key->key)));
    }
}

// The door controller has no flats, so the table lists keys by their 1-based position in the keys
// table. Empty entries are skipped but still counted: keys in entries 1 and 3 keep the numbers 1
// and 3.
void fillKbx(SiteCard& card, const EditorContents& contents, const KbxEdit& edit) {
    const auto& s = edit.settings;
    card.model = QStringLiteral("KBX");
    card.settings = {
        {QStringLiteral("Режим"), itemText(kbxControls(), "cxComboBoxKBX_Command", s.command)},
        {QStringLiteral("Время открывания замка, с"), QString::number(s.lockTime)},
        {QStringLiteral("Разрядность ключа"), QString::number(s.keyDigits)},
    };
    const std::pair<const std::string*, bool> masters[] = {{&s.masterKey1, s.masterKey1Enabled},
                                                           {&s.masterKey2, s.masterKey2Enabled},
                                                           {&s.masterKey3, s.masterKey3Enabled},
                                                           {&s.masterKey4, s.masterKey4Enabled}};
    // A disabled master key shows a fixed text instead of its id.
    for (std::size_t i = 0; i < std::size(masters); ++i)
        card.settings.emplace_back(QStringLiteral("Мастер-ключ %1").arg(i + 1),
                                   masters[i].second ? q(*masters[i].first)
                                                     : QStringLiteral("выключен"));
    // The total comes from the decoded contents, not from the rows, which leave out empty keys.
    card.settings.emplace_back(QStringLiteral("Всего ключей"), QString::number(contents.keyCount));

    card.tableTitle = QStringLiteral("Ключи");
    card.columns = {QStringLiteral("Строка"), QStringLiteral("Ключ")};
    for (std::size_t i = 0; i < edit.keys.size(); ++i)
        if (!edit.keys[i].key.empty())
            card.rows.push_back({QString::number(i + 1), q(edit.keys[i].key)});
}

void fillCallPanel(SiteCard& card, const EditorContents& contents, const CallPanelEdit& edit) {
    const auto& s = edit.settings;
    // The model is the list text of the product code; the caption for the first flat is taken from
    // the edit.
    card.model = itemText(callPanelControls(), "ProductCode", s.productCode);
    card.programVersion = q(s.programCode);
    card.settings = {
        {QStringLiteral("Регистрационный номер"), q(s.registrationNumber)},
        {q(edit.firstFlatLabel), QString::number(s.firstFlat)},
        {QStringLiteral("Время открывания замка"),
         itemText(callPanelControls(), "LockTime", s.lockTime)},
        {QStringLiteral("Общий код открывания"), allowed(s.commonOpenCodeEnabled)},
        {QStringLiteral("Индивидуальные коды открывания"), allowedPlural(s.individualCodeEnabled)},
        {QStringLiteral("Номер консьержа"), numberOrNone(s.conciergeNumber)},
        {QStringLiteral("Номер диспетчера"), numberOrNone(s.dispatcherNumber)},
        {QStringLiteral("Всего ключей"), QString::number(contents.keyCount)},
    };
    card.tableTitle = QStringLiteral("Квартиры и ключи");
    // The columns take KeyColumns entries 1, 2 and 0 in that order, and the row lambda must give
    // its cells in the same order.
    card.columns = {QString::fromUtf8(KeyColumns[1]), QString::fromUtf8(KeyColumns[2]),
                    QString::fromUtf8(KeyColumns[0])};
    flatRows(card, edit.flats, edit.keys, [](const CallPanelFlat& flat, const QString& key) {
        return QStringList{QString::number(flat.number), QString::number(flat.callCode), key};
    });
}

void fillKs700(SiteCard& card, const EditorContents& contents, const Ks700Edit& edit) {
    const auto& s = edit.settings;
    card.model = QStringLiteral("KS700");
    // These settings hold no version, so it is read from the caption.
    card.programVersion = versionFromCaption(contents.caption);
    card.settings = {
        {QStringLiteral("Серийный номер"), q(s.serialNumber)},
        {QStringLiteral("Время открывания замка, с"), QString::number(s.lockTime)},
        {QStringLiteral("Общий код открывания"), allowed(s.commonOpenCodeEnabled)},
        {QStringLiteral("Индивидуальные коды открывания"),
         s.individualCodeMode
             ? itemText(ks700Controls(), "cxComboBoxIndividualOpenMode", *s.individualCodeMode)
             : QStringLiteral("—")},
        {QStringLiteral("Обратный вызов квартиры"),
         s.flatCallbackEnabled ? QStringLiteral("да") : QStringLiteral("нет")},
        {QStringLiteral("Всего ключей"), QString::number(contents.keyCount)},
    };
    card.tableTitle = QStringLiteral("Квартиры и ключи");
    // Entries 1 and 0 of KeyColumns, in the order the row lambda fills them.
    card.columns = {QString::fromUtf8(KeyColumns[1]), QString::fromUtf8(KeyColumns[0])};
    flatRows(card, edit.flats, edit.keys, [](const Ks700Flat& flat, const QString& key) {
        return QStringList{QString::number(flat.number), key};
    });
}

} // namespace

SiteCard siteCardOf(const SiteImage& site) {
    // Checked before decoding, so a record with no image gets its own message rather than a
    // decoding error; errors from loadImage propagate.
    if (site.image.isEmpty())
        throw AppError("Нет данных о конфигурации");
    const EditorContents contents =
        loadImage(std::span(reinterpret_cast<const uint8_t*>(site.image.constData()),
                            std::size_t(site.image.size())),
                  0);
    SiteCard card;
    card.title = site.number.isNull()
                     ? QStringLiteral("Карточка объекта")
                     : QStringLiteral("Карточка объекта № %1").arg(site.number.toString());
    const QStringList columns = siteAddressColumns();
    // Pairs values with address column captions by position and stops at the shorter list, so any
    // extra values or captions are dropped.
    for (qsizetype i = 0; i < columns.size() && i < site.address.size(); ++i)
        card.address.emplace_back(columns[i], site.address[i]);
    std::visit(
        [&](const auto& edit) {
            using E = std::decay_t<decltype(edit)>;
            // The final else handles every remaining alternative through fillKs700.
            if constexpr (std::is_same_v<E, KbxEdit>)
                fillKbx(card, contents, edit);
            else if constexpr (std::is_same_v<E, CallPanelEdit>)
                fillCallPanel(card, contents, edit);
            else
                fillKs700(card, contents, edit);
        },
        contents.edit);
    return card;
}

} // namespace tkm
