// WipeConfirmScreen: the disk to wipe with the chosen method, the warning
// that the data are lost for good, the two typed confirmations (the disk's
// name and "LÖSCHEN"), "← Zurück" and "Unwiderruflich löschen".
#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "inventory/disk_source.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class WizardActions;

struct WipeConfirmModel {
    DiskSource target;
    std::string method_label;  // "DoD 5220.22-M (3 Durchgänge)"
    std::string confirm_name;  // what the user must type: the disk's name
    bool verify = true;        // read the last pass back, as the wizard last had it
};

class WipeConfirmScreen : public QWidget {
    Q_OBJECT

  public:
    WipeConfirmScreen(const WipeConfirmModel& model, WizardActions& actions,
                      QWidget* parent = nullptr);

    QString typed_name() const;
    QString typed_word() const;
    QLineEdit* name_entry() const { return name_entry_; }
    QLineEdit* word_entry() const { return word_entry_; }
    QPushButton* start_button() const { return start_; }
    QCheckBox* verify_check() const { return verify_; }
    bool verify() const;
    QWidget* first_focus() const;

  private:
    QLineEdit* name_entry_ = nullptr;
    QLineEdit* word_entry_ = nullptr;
    QPushButton* start_ = nullptr;
    QCheckBox* verify_ = nullptr;
    // Holds the rows between the entries and the buttons; options such as a
    // check after writing join here.
    QVBoxLayout* options_ = nullptr;
};

}  // namespace velmora
