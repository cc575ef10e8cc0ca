#pragma once
// The grid's colour schemes, in the order "Сменить стиль" steps through them.

#include <QString>
#include <QStringList>

namespace tkm {

struct GridStyle {
    const char* name;
    const char* background; // rows
    const char* alternate;  // every second row
    const char* text;
    const char* header; // header, indicator and navigator
    const char* headerText;
    const char* selection;
    const char* selectionText;
    bool large = false; // the "(large)" schemes use a bigger font
};

int gridStyleCount();
const GridStyle& gridStyleAt(int index);
// Position of a scheme by name, -1 when unknown.
int gridStyleIndex(const QString& name);
// The scheme after `current`, wrapping to the first; an unknown name gives the first.
QString nextGridStyle(const QString& current);
// A Qt style sheet for the table view.
QString gridStyleSheet(const GridStyle& style);

} // namespace tkm
