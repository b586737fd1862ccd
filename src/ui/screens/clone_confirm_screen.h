// CloneConfirmScreen: both drives side by side, the warning that the target
// is replaced, the entry for the target's name, "← Zurück" and "Jetzt klonen
// starten". The wizard reads the typed name when the start is asked for.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "inventory/disk_source.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class WizardActions;

struct CloneConfirmModel {
    DiskSource src;
    DiskSource dst;
    std::string confirm_name;  // what the user must type: the target's name
    bool whole_disk = false;   // a whole-disk clone: the disk-ID choice is shown
    bool new_ids = false;      // the choice: new disk IDs (false: the IDs stay)
    bool verify = true;        // "check after writing", as the wizard last had it
    bool used_only = false;    // copy only the used areas, as the wizard last had it
    // Shown beside the new-IDs choice: the copy would not start by itself
    // with new IDs (a Windows start this System cannot rebuild); "" none.
    std::string new_ids_note{};
    // Volume keys ("C") the copy would hold decrypted: named in the warning.
    std::vector<std::string> unencrypted = {};
};

class CloneConfirmScreen : public QWidget {
    Q_OBJECT

  public:
    CloneConfirmScreen(const CloneConfirmModel& model, WizardActions& actions,
                       QWidget* parent = nullptr);

    QString typed_name() const;
    QLineEdit* confirm_entry() const { return entry_; }
    QPushButton* start_button() const { return start_; }
    QCheckBox* verify_check() const { return verify_; }
    bool verify() const;
    QCheckBox* used_only_check() const { return used_only_; }
    bool used_only() const;
    QWidget* first_focus() const;
    // Draws the disk-ID choice as `new_ids` (nothing in partition mode).
    void show_new_ids(bool new_ids);
    QWidget* id_choice() const { return id_choice_; }

  private:
    QLineEdit* entry_ = nullptr;
    QPushButton* start_ = nullptr;
    QWidget* id_choice_ = nullptr;
    QCheckBox* verify_ = nullptr;
    QCheckBox* used_only_ = nullptr;
    // Holds the rows between the entry and the buttons; options such as a
    // check after writing join here.
    QVBoxLayout* options_ = nullptr;
};

}  // namespace velmora
