// Every armctl command group, in the order `armctl --help` lists them.

#include "cli/CommandGroups.h"

namespace tkm::cli {

namespace {

// The array order is the help order. Build flags drop whole entries: "db" and "import" need
// TKM_HAS_DATA_LAYER, and "site" also needs TKM_HAS_REPORT. In "keys", adjacent literals join into
// one usage string, and the "find" lines join it only with the data layer. The comma sits on its
// own line after the #endif so that it follows whichever literal was compiled. Each usage text
// starts with two spaces and has no trailing newline.
constexpr CommandGroup Groups[] = {
#ifdef TKM_HAS_DATA_LAYER
    {"db",
     "  db init DIR [--demo]   create a site database and ZemkoARM.udl in DIR "
     "(--demo adds sample sites)\n"
     "  db convert SITE.mdb DIR  convert a Jet site database into a new workspace in DIR\n"
     "  db copy FROM.udl TO.udl [--replace]  copy every table of a site database into another "
     "(SQLite or PostgreSQL)",
     runDb},
#endif
    {"eeprom",
     "  eeprom read|write [--adapter sim:FILE|/dev/i2c-N] FILE\n"
     "      the 8192 bytes of the AT24C64 to or from FILE (adapter from 'AT24C64/Адаптер')",
     runEeprom},
    {"firmware",
     "  firmware image FIRMWARE.bin --site SITE.bin -o DS1996.bin [--site-out NEW_SITE.bin]\n"
     "                 [--no-config-change] [--force]\n"
     "                                        check a firmware file against the site's panel\n"
     "                                        and write the DS1996 image that carries it\n"
     "                                        (--force: even when the editor does not know the\n"
     "                                        new program code)",
     runFirmware},
    {"ds1996",
     "  ds1996 read|write --port COMn|USBn [--device PATH] [--speed auto|standard] "
     "FILE\n"
     "      the 8192 bytes of a DS1996 on the reader to or from FILE",
     runDs1996},
    {"ds1977",
     "  ds1977 read|write --port COMn|USBn [--device PATH] [--speed auto|standard]\n"
     "                    [--password HEX16] FILE\n"
     "      the 32704 user bytes of a DS1977 on the reader to or from FILE (the password\n"
     "      from --password, else the setting 'DS1977/Пароль', else all zero)",
     runDs1977},
    {"image",
     "  image info FILE                       the editor's view of an image, as JSON\n"
     "  image store FILE EDITS.json -o OUT    apply edits by the editor's rules, write OUT\n"
     "  image new LAYOUT -o OUT               a fresh image: kbx, ks700, or a call-panel model\n"
     "                                        and its program code (MK513 HU333)\n"
     "  image diff OLD NEW [--json]           what changed from OLD to NEW (images of one model):\n"
     "                                        settings, flats and keys",
     runImage},
#ifdef TKM_HAS_DATA_LAYER
    {"import",
     "  import BASE.ptr        append the sites of an older product base to \"База изделий\" of "
     "the workspace in the current folder",
     runImport},
#endif
    {"keys",
     "  keys --port COMn|USBn [--device PATH] [--once]\n"
     "      watch the reader and print each touched key's ROM id or the reader's state"
#ifdef TKM_HAS_DATA_LAYER
     "\n  keys find KEY [--udl U] [--json]\n"
     "      the sites whose image holds KEY (a ROM id, or a key as the keys table holds it)"
#endif
     ,
     runKeys},
    {"ports",
     "  ports [set COMn PATH | unset COMn]\n"
     "      the device file of each serial reader port, or set it\n"
     "  ports set SPEED auto|standard | unset SPEED\n"
     "      the readers' speed: overdrive where possible (auto), or never\n"
     "  ports open off|USBn|COMn\n"
     "      the reader port the window opens at its next start",
     runPorts},
#if defined(TKM_HAS_DATA_LAYER) && defined(TKM_HAS_REPORT)
    {"site",
     "  site report N [--udl U] -o FILE.pdf   the card of site N: address, device, settings,\n"
     "                                        flats and keys, as a PDF\n"
     "  site report N [--udl U] --csv -o FILE.csv\n"
     "                                        its flats-and-keys table as CSV\n"
     "  site list [--udl U] [--json]          every site: №, address, model, image size\n"
     "  site get N FILE [--udl U]             the image of site N into FILE\n"
     "  site put N FILE [--udl U]             FILE into the image of site N (kept in its history)\n"
     "  site history N [--udl U] [--json]     the versions of site N's image, oldest first\n"
     "  site restore N V [--udl U]            version V back into site N's image",
     runSite},
#endif
};

} // namespace

// The span views a constexpr array with static storage, so it stays valid for the whole run and
// its size is fixed at compile time.
std::span<const CommandGroup> commandGroups() {
    return Groups;
}

} // namespace tkm::cli
