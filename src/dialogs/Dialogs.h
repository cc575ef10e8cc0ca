#pragma once
// Every message box, question, input box, file dialog and print dialog of the program goes
// through a Dialogs object. The window installs QtDialogs; tests install ScriptedDialogs, which
// records what was asked and answers from a queue.

#include <QString>

#include <optional>
#include <vector>

class QPrinter;
class QWidget;

namespace tkm {

enum class DialogIcon { None, Information, Warning, Error, Question };

enum DialogButton : int {
    ButtonNone = 0,
    ButtonOk = 1,
    ButtonYes = 2,
    ButtonNo = 4,
    ButtonCancel = 8
};

struct ButtonText {
    DialogButton button;
    QString text;
};

struct MessageRequest {
    QString caption;
    QString text;
    DialogIcon icon = DialogIcon::None;
    int buttons = ButtonOk;                  // DialogButton flags
    DialogButton defaultButton = ButtonNone; // none: the toolkit's choice
    // Captions replacing the toolkit's own ("Yes", "No", ...), for a choice between actions
    // that those words do not name.
    std::vector<ButtonText> buttonTexts = {};
};

struct FileRequest {
    QString caption;
    QString filter;        // "Базы TKM-R1|*.ptr" style or Qt style ("Базы TKM-R1 (*.ptr)")
    QString defaultSuffix; // added when the user types a name without one
    QString initialPath;
    bool save = false; // a save dialog (asks before overwriting) instead of an open one
};

struct InputRequest {
    QString caption;
    QString prompt;
    QString initialText;
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // Shows a message box and returns the button pressed (ButtonCancel/ButtonNo when closed).
    virtual DialogButton message(QWidget* parent, const MessageRequest& request) = 0;
    // A file name, or nothing when cancelled.
    virtual std::optional<QString> fileName(QWidget* parent, const FileRequest& request) = 0;
    // The text entered, or nothing when cancelled.
    virtual std::optional<QString> input(QWidget* parent, const InputRequest& request) = 0;
    // Lets the user set up `printer`: a printer and its options, or a PDF file to print to.
    // False when cancelled.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer) = 0;
    // The system's default beep.
    virtual void beep() = 0;

    // Conveniences over message():
    // an error box (stop icon, OK);
    void error(QWidget* parent, const QString& caption, const QString& text);
    // an information box (OK);
    void information(QWidget* parent, const QString& caption, const QString& text);
    // a Yes/No question without icon; true on Yes.
    bool confirm(QWidget* parent, const QString& caption, const QString& text);
};

// Turns a filter written as "Name|*.a;*.b|Other|*.c" into Qt's "Name (*.a *.b);;Other (*.c)";
// a filter already in Qt's form is returned unchanged.
QString qtFileFilter(const QString& filter);

} // namespace tkm
