// Dialogs: the modal boxes of the wizard (error, warning, the last yes/no
// question, the question before closing during a job, and the file chooser
// of "Bericht speichern unter …"). The window uses QtDialogs; tests put in a
// fake.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace velmora {

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Each waits until the user closes the box. Texts are UTF-8.
    virtual void error(QWidget* parent, const std::string& title, const std::string& text) = 0;
    virtual void warning(QWidget* parent, const std::string& title, const std::string& text) = 0;
    // True only when the user answers "Ja". `bold`, when it occurs in `text`,
    // is shown bold there (the name of the disk a "Ja" destroys).
    virtual bool ask_yes_no(QWidget* parent, const std::string& title, const std::string& text,
                            const std::string& bold = {}) = 0;
    // A file name to save to, starting at `suggested` (a full path), showing
    // files matching `filter` ("PDF-Dokument (*.pdf)"); absent when the user
    // cancels. UTF-8.
    virtual std::optional<std::string> save_file_name(QWidget* parent, const std::string& title,
                                                      const std::string& suggested,
                                                      const std::string& filter) = 0;
};

// The window's own card dialogs (CardDialog) with German buttons ("OK",
// "Ja", "Nein") whatever the system language; "Nein" is the default button
// and the first focus of a question, so Enter and Escape refuse. The file
// chooser is Qt's.
class QtDialogs final : public Dialogs {
  public:
    void error(QWidget* parent, const std::string& title, const std::string& text) override;
    void warning(QWidget* parent, const std::string& title, const std::string& text) override;
    bool ask_yes_no(QWidget* parent, const std::string& title, const std::string& text,
                    const std::string& bold = {}) override;
    std::optional<std::string> save_file_name(QWidget* parent, const std::string& title,
                                              const std::string& suggested,
                                              const std::string& filter) override;
};

}  // namespace velmora
