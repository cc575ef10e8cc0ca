#pragma once
// What the configuration editor shows for an image: the settings controls (members named after
// the controls' component names), the rows of the flats and keys tables, the caption, the key
// count and the warnings of the load. The decoders fill it; the encoders take it back.

#include "image/FormatRecognition.h"

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tkm {

// A finding of the load that does not stop it, shown as a message box.
struct LoadWarning {
    std::string title;
    std::string text;
    bool operator==(const LoadWarning&) const = default;
};

// One row of the keys table "__Ключи".
struct KeyRow {
    std::string key;         // [Ключ]: hexadecimal text; empty for a free slot
    std::optional<int> flat; // [№]
    std::optional<int> callCode; // third column: [Код вызова квартиры] of the flat (call panels)
    bool operator==(const KeyRow&) const = default;
};

// ---- KBX door controller (PanelKBX)

struct KbxSettings {
    int command = 0;      // "Чтение", "Запись", "Запрет"
    std::string password; // 8 hexadecimal digits
    std::string masterKey1, masterKey2, masterKey3, masterKey4;
    bool masterKey1Enabled = false, masterKey2Enabled = false, masterKey3Enabled = false,
         masterKey4Enabled = false;
    int lockTime = 0;
    bool ds1996IsMasterKey = false;
    bool manualKeyAddingDisabled = false;
    bool writeWithoutPasswordCheck = false;
    int keyDigits = 4; // 3 or 4
    bool operator==(const KbxSettings&) const = default;
};

struct KbxEdit {
    KbxSettings settings;
    std::vector<KeyRow> keys; // 1785 rows in page and slot order
    bool operator==(const KbxEdit&) const = default;
};

// ---- call panels MK510, MK610, MK620, MK513 (PanelMK510)

struct CallPanelSettings {
    int productCode = 0;            // item index of the model list = product code 1..4
    std::string registrationNumber; // 9 digits: product code, group, six digits
    std::string programCode;        // 5 glyph characters, read-only
    int lockTime = 0;               // item index = seconds, 0..15
    bool panelSoundEnabled = false;
    bool openDoorSoundDisabled = false;
    bool individualCodeEnabled = false;
    bool commonOpenCodeEnabled = false;
    bool walkThroughNumbering = false;
    bool autoAddKeysDisabled = false;
    int metacomFilter = 0;      // "Монополия", "Запрет", "Разрешение"
    int tm08Filter = 0;         // "Монополия", "Запрет", "Разрешение"
    int dallasFilter = 0;       // "Запрет", "Монополия", "Разрешение"
    std::string commonOpenCode; // 4 digits
    int firstFlat = 0;
    int conciergeNumber = 0;
    int dispatcherNumber = 0;
    int loudness = 0;
    int commutatorAddressIncrement = 0;
    bool operator==(const CallPanelSettings&) const = default;
};

// One row of "__Квартиры" for a call panel; the last three members are derived, not stored.
struct CallPanelFlat {
    int number = 0;    // [№]
    std::string PF010; // [PF010], 4 or 5 hexadecimal digits
    bool PF020 = false, PF030 = false, PF040 = false, PF050 = false;
    std::string individualCode; // [Индивидуальный код открывания], 4 hexadecimal digits
    bool PF060 = false;
    int callCode = 0;         // [Код вызова квартиры]
    int commutatorNumber = 0; // [Номер коммутатора]
    int commutatorOutput = 0; // [Выход коммутатора]
    bool operator==(const CallPanelFlat&) const = default;
};

struct CallPanelEdit {
    CallPanelSettings settings;
    bool regNumberReadOnly = false;
    std::map<std::string, bool> enabled; // component name -> enabled, after identification
    std::string firstFlatLabel;          // text of the label beside firstFlat
    std::vector<CallPanelFlat> flats;    // N rows
    std::vector<KeyRow> keys;            // 7 rows per flat
    bool operator==(const CallPanelEdit&) const = default;
};

// ---- KS700 panel (PanelKS700)

struct Ks700Settings {
    std::string serialNumber;     // 5 glyph characters
    std::string engineerPassword; // engineer password, digits
    std::string systemPassword;   // system password, digits
    std::string commonOpenCode;   // common door code, digits
    bool commonOpenCodeEnabled = false;
    std::optional<int> individualCodeMode; // none when the image holds no valid mode
    int lockTime = 0;
    bool flatCallbackEnabled = false;
    bool operator==(const Ks700Settings&) const = default;
};

struct Ks700Flat {
    int number = 0;           // [№]
    bool switchedOff = false; // [Откл]
    std::string code;         // [Код]: 4 decimal digits or empty
    bool operator==(const Ks700Flat&) const = default;
};

struct Ks700Edit {
    Ks700Settings settings;
    bool serialNumberReadOnly = false;
    std::vector<Ks700Flat> flats; // 100 rows
    std::vector<KeyRow> keys;     // 768 rows in record order
    bool operator==(const Ks700Edit&) const = default;
};

// ---- everything the editor shows after a load

struct EditorContents {
    std::string caption;
    int programVersion = 0; // the identification's number (unchanged unless it sets one)
    int keyCount = 0;
    std::vector<LoadWarning> warnings; // in the order the load meets them
    std::variant<KbxEdit, CallPanelEdit, Ks700Edit> edit;

    ImageFormat format() const {
        return edit.index() == 0   ? ImageFormat::Kbx
               : edit.index() == 1 ? ImageFormat::CallPanel
                                   : ImageFormat::Ks700;
    }
    // The status bar text, "Всего ключей " and the count.
    std::string keyCountText() const { return "Всего ключей " + std::to_string(keyCount); }
};

// Column names of the flats table "__Квартиры" and the keys table "__Ключи", in column order.
inline constexpr const char* CallPanelFlatColumns[] = {"№",
                                                       "PF010",
                                                       "PF020",
                                                       "PF030",
                                                       "PF040",
                                                       "PF050",
                                                       "Индивидуальный код открывания",
                                                       "PF060",
                                                       "Код вызова квартиры",
                                                       "Номер коммутатора",
                                                       "Выход коммутатора"};
inline constexpr const char* Ks700FlatColumns[] = {"№", "Откл", "Код"};
inline constexpr const char* KeyColumns[] = {"Ключ", "№", "Код вызова квартиры"};

} // namespace tkm
