// CardDialog: the window's own message box. A card in the palette's colours
// and the program's fonts, centred over the dimmed main window and modal to
// it: an icon, the title, the text (one part of it may be bold, such as the
// name of the disk about to be destroyed) and its buttons. A question has
// "Ja" and "Nein"; "Nein" has the first focus and is the default, Escape
// answers "Nein", and Return presses the focused button. Screen readers meet
// a dialog named by its title with the text as its description.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace velmora {

enum class DialogKind { error, warning, question };

struct DialogMessage {
    QString title;
    QString text;  // plain text, never markup
    QString bold;  // shown bold where it first occurs in `text`; may be empty
};

class CardDialog final : public QDialog {
    Q_OBJECT

  public:
    // Over the window of `parent` (centred on the screen when null).
    CardDialog(QWidget* parent, DialogKind kind, const DialogMessage& message);

    // "Ja" and "Nein" of a question (null otherwise); "OK" of the others (null for a question).
    QPushButton* yes_button() const { return yes_; }
    QPushButton* no_button() const { return no_; }
    QPushButton* ok_button() const { return ok_; }
    QWidget* card() const { return card_; }
    QLabel* text_label() const { return text_; }

    // Shows the box and waits for the answer: true only for "Ja" (a question)
    // and for "OK" (the others).
    static bool ask(QWidget* parent, DialogKind kind, const DialogMessage& message);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* card_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool dims_ = false;  // covers a main window, which it dims
};

// `text` as rich text with every character escaped, the first `bold` in it
// set bold, and line breaks kept.
QString text_with_bold(const QString& text, const QString& bold);

}  // namespace velmora
