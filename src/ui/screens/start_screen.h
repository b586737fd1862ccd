// StartScreen: "Was möchtest du tun?" and the two mode cards, cloning on the
// left in indigo, secure wiping on the right in coral.
#pragma once

#include <QWidget>

namespace velmora {

class WizardActions;

// What the start screen shows besides its fixed texts (nothing yet).
struct StartModel {};

class StartScreen : public QWidget {
    Q_OBJECT

  public:
    StartScreen(const StartModel& model, WizardActions& actions, QWidget* parent = nullptr);

    QWidget* clone_card() const { return clone_card_; }
    QWidget* wipe_card() const { return wipe_card_; }
    // The control that takes the focus when the screen is shown.
    QWidget* first_focus() const { return clone_card_; }

  private:
    QWidget* clone_card_ = nullptr;
    QWidget* wipe_card_ = nullptr;
};

}  // namespace velmora
