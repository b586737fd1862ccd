// QtDialogs: the wizard's message boxes as QMessageBox.
#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace velmora {
namespace {

void show_message(QWidget* parent, QMessageBox::Icon icon, const std::string& title,
                  const std::string& text) {
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);  // drive names come from the system, never markup
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace

void QtDialogs::error(QWidget* parent, const std::string& title, const std::string& text) {
    show_message(parent, QMessageBox::Critical, title, text);
}

void QtDialogs::warning(QWidget* parent, const std::string& title, const std::string& text) {
    show_message(parent, QMessageBox::Warning, title, text);
}

bool QtDialogs::ask_yes_no(QWidget* parent, const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

std::optional<std::string> QtDialogs::save_file_name(QWidget* parent, const std::string& title,
                                                     const std::string& suggested,
                                                     const std::string& filter) {
    // The question about replacing an existing file is the dialog's own.
    const QString chosen = QFileDialog::getSaveFileName(parent, QString::fromStdString(title),
                                                        QString::fromStdString(suggested),
                                                        QString::fromStdString(filter));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

}  // namespace velmora
