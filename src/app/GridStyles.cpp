/*
 * Keeps a fixed table of named grid colour schemes and answers lookups against it. A scheme's
 * position in the table is its index and also its place in the "Сменить стиль" cycle. Lookup by
 * name compares against the UTF-8 names. gridStyleSheet turns one scheme into a style sheet for
 * the table view, its header sections and its corner button.
 */
#include "app/GridStyles.h"

#include <iterator>

namespace tkm {

namespace {

// clang-format off
constexpr GridStyle Styles[] = {
    {"DevExpress",                  "#FFFFFF", "#F3F6FB", "#000000", "#D8E2F0", "#000000", "#316AC5", "#FFFFFF"},
    {"UserFormat1",                 "#FFFFF0", "#F5F5DC", "#202020", "#E4DCC0", "#202020", "#8B7D3A", "#FFFFFF"},
    {"UserFormat2",                 "#F0FFF0", "#E0F2E0", "#102010", "#B8D8B8", "#102010", "#2E7D32", "#FFFFFF"},
    {"UserFormat3",                 "#F0F8FF", "#E0ECF8", "#101828", "#B0C8E8", "#101828", "#1F4E8C", "#FFFFFF"},
    {"UserFormat4",                 "#FFF5EE", "#FBE6DA", "#281810", "#E8C4B0", "#281810", "#A0522D", "#FFFFFF"},
    {"Brick",                       "#F4E8E0", "#EAD6CC", "#3A1A10", "#B0503C", "#FFFFFF", "#80301E", "#FFFFFF"},
    {"Desert",                      "#FBF3E4", "#F2E4C8", "#4A3A20", "#D2B48C", "#3A2A10", "#A0804A", "#FFFFFF"},
    {"Eggplant",                    "#F4EEF6", "#E8DCEC", "#2A1030", "#5E3A6E", "#FFFFFF", "#7A4C8C", "#FFFFFF"},
    {"Lilac",                       "#F8F4FC", "#EEE6F8", "#2A2038", "#C8B4E0", "#2A2038", "#8064A8", "#FFFFFF"},
    {"Maple",                       "#FFF8E8", "#FCEBC8", "#402A08", "#E0A040", "#2A1800", "#B86E10", "#FFFFFF"},
    {"Marine (high color)",         "#EEF8FA", "#D8EEF2", "#082A34", "#3A8CA0", "#FFFFFF", "#1A5A6E", "#FFFFFF"},
    {"Plum (high color)",           "#F8EEF4", "#EEDAE6", "#300A20", "#8E4A72", "#FFFFFF", "#6A2050", "#FFFFFF"},
    {"Pumpkin (large)",             "#FFF4E6", "#FFE4C4", "#3A2000", "#FF9A30", "#2A1400", "#C86400", "#FFFFFF", true},
    {"Rainy Day",                   "#F0F2F4", "#E2E6EA", "#20262C", "#8C9AA8", "#FFFFFF", "#4A5A6A", "#FFFFFF"},
    {"Red, White, and Blue (VGA)",  "#FFFFFF", "#F0F0FF", "#000080", "#FF0000", "#FFFFFF", "#0000FF", "#FFFFFF"},
    {"Rose",                        "#FFF4F6", "#FCE4EA", "#3A1018", "#E8A0B0", "#3A1018", "#C04060", "#FFFFFF"},
    {"Rose (large)",                "#FFF4F6", "#FCE4EA", "#3A1018", "#E8A0B0", "#3A1018", "#C04060", "#FFFFFF", true},
    {"Slate",                       "#EEF0F2", "#DDE1E5", "#1A2028", "#607080", "#FFFFFF", "#384858", "#FFFFFF"},
    {"Spruce",                      "#EEF6F0", "#DCEDE0", "#0E2A18", "#4A7A5A", "#FFFFFF", "#2A5A3A", "#FFFFFF"},
    {"Storm (VGA)",                 "#C0C0C0", "#B0B0B0", "#000000", "#808080", "#FFFFFF", "#000080", "#FFFFFF"},
    {"Teal (VGA)",                  "#FFFFFF", "#E0F0F0", "#000000", "#008080", "#FFFFFF", "#008080", "#FFFFFF"},
    {"Wheat",                       "#FBF6E8", "#F3EAD0", "#3A3018", "#DCCB98", "#3A3018", "#A08C50", "#FFFFFF"},
    {"Windows Classic",             "#FFFFFF", "#FFFFFF", "#000000", "#D4D0C8", "#000000", "#0A246A", "#FFFFFF"},
    {"Windows Classic (large)",     "#FFFFFF", "#FFFFFF", "#000000", "#D4D0C8", "#000000", "#0A246A", "#FFFFFF", true},
    {"Windows Standard",            "#FFFFFF", "#FFFFFF", "#000000", "#ECE9D8", "#000000", "#316AC5", "#FFFFFF"},
    {"Windows Standard (large)",    "#FFFFFF", "#FFFFFF", "#000000", "#ECE9D8", "#000000", "#316AC5", "#FFFFFF", true},
    {"High Contrast #1",            "#000000", "#000000", "#FFFF00", "#000000", "#FFFFFF", "#00FFFF", "#000000"},
    {"High Contrast #1 (large)",    "#000000", "#000000", "#FFFF00", "#000000", "#FFFFFF", "#00FFFF", "#000000", true},
    {"High Contrast #2",            "#000000", "#000000", "#00FF00", "#000000", "#FFFFFF", "#FF00FF", "#000000"},
    {"High Contrast #2 (large)",    "#000000", "#000000", "#00FF00", "#000000", "#FFFFFF", "#FF00FF", "#000000", true},
    {"High Contrast Black",         "#000000", "#000000", "#FFFFFF", "#000000", "#FFFFFF", "#800080", "#FFFFFF"},
    {"High Contrast Black (large)", "#000000", "#000000", "#FFFFFF", "#000000", "#FFFFFF", "#800080", "#FFFFFF", true},
    {"High Contrast White",         "#FFFFFF", "#FFFFFF", "#000000", "#FFFFFF", "#000000", "#000000", "#FFFFFF"},
    {"High Contrast White (large)", "#FFFFFF", "#FFFFFF", "#000000", "#FFFFFF", "#000000", "#000000", "#FFFFFF", true},
};
// clang-format on

} // namespace

// The count comes from the table's size, so it follows any row added to or removed from the table.
int gridStyleCount() {
    return int(std::size(Styles));
}

// Precondition: index in [0, gridStyleCount()); the array is indexed with no check.
const GridStyle& gridStyleAt(int index) {
    return Styles[index];
}

// The comparison is exact and case-sensitive, so "rose" does not match "Rose".
int gridStyleIndex(const QString& name) {
    // Searched from the last to the first, as the names are unique either way.
    for (int i = gridStyleCount() - 1; i >= 0; --i)
        if (name == QString::fromUtf8(Styles[i].name))
            return i;
    return -1;
}

QString nextGridStyle(const QString& current) {
    const int index = gridStyleIndex(current);
    // With the 34 schemes shown, "High Contrast White (large)" at index 33 gives (33 + 1) % 34 =
    // 0, which is "DevExpress". An unknown name gives -1, which also maps to index 0.
    const int next = index < 0 ? 0 : (index + 1) % gridStyleCount();
    return QString::fromUtf8(Styles[next].name);
}

QString gridStyleSheet(const GridStyle& style) {
    // Only the "(large)" schemes fill %8; for the others it expands to nothing, leaving a stray
    // space in the sheet.
    const QString font = style.large ? QStringLiteral("font-size: 12pt;") : QString();
    // Placeholders follow the arg order: %1 background, %2 alternate, %3 text, %4 header, %5
    // headerText, %6 selection, %7 selectionText, %8 font. The header colour also serves as the
    // gridline and corner colour, and the alternate colour draws the header section borders.
    return QStringLiteral("QTableView { background-color: %1; alternate-background-color: %2; "
                          "color: %3; selection-background-color: %6; selection-color: %7; "
                          "gridline-color: %4; %8 } "
                          "QHeaderView::section { background-color: %4; color: %5; "
                          "border: 1px solid %2; padding: 2px; %8 } "
                          "QTableCornerButton::section { background-color: %4; }")
        .arg(QLatin1String(style.background), QLatin1String(style.alternate),
             QLatin1String(style.text), QLatin1String(style.header),
             QLatin1String(style.headerText), QLatin1String(style.selection),
             QLatin1String(style.selectionText), font);
}

} // namespace tkm
