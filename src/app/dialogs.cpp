// QtDialogs: the wizard's message boxes as the window's card dialogs.
#include "app/dialogs.h"

#include <QFileDialog>
#include <QString>

#include "ui/screens/card_dialog.h"

namespace velmora {
namespace {

// Shows the wizard's boxes by turning UTF-8 strings into Qt strings and handing them to a dialog.
// Error, warning and question share one path: message() packs the texts and CardDialog::ask shows
// them, told apart by the DialogKind. Only the question returns the answer and passes a bold part;
// the other two leave it empty and drop the result. The file chooser bypasses the cards and
// converts Qt's answer back to UTF-8.
DialogMessage message(const std::string& title, const std::string& text,
                      const std::string& bold = {}) {
    return {QString::fromStdString(title), QString::fromStdString(text),
            QString::fromStdString(bold)};
}

}  // namespace

void QtDialogs::error(QWidget* parent, const std::string& title, const std::string& text) {
    CardDialog::ask(parent, DialogKind::error, message(title, text));
}

void QtDialogs::warning(QWidget* parent, const std::string& title, const std::string& text) {
    CardDialog::ask(parent, DialogKind::warning, message(title, text));
}

bool QtDialogs::ask_yes_no(QWidget* parent, const std::string& title, const std::string& text,
                           const std::string& bold) {
    return CardDialog::ask(parent, DialogKind::question, message(title, text, bold));
}

std::optional<std::string> QtDialogs::save_file_name(QWidget* parent, const std::string& title,
                                                     const std::string& suggested,
                                                     const std::string& filter) {
    // The question about replacing an existing file is the dialog's own.
    const QString chosen = QFileDialog::getSaveFileName(parent, QString::fromStdString(title),
                                                        QString::fromStdString(suggested),
                                                        QString::fromStdString(filter));
    // Qt reports a cancelled chooser as an empty string; as nullopt it cannot be mistaken for a
    // path.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

}  // namespace velmora
