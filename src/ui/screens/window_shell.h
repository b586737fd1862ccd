// WindowShell: the window's fixed frame, the top bar (logo, product name,
// donate button) and the stage below it, which shows one screen at a time.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QFrame;

namespace velmora {

class WindowShell : public QWidget {
    Q_OBJECT

  public:
    // `branding_dir` holds logo.png (else the emoji stands in); the donate
    // button runs `on_donate`.
    WindowShell(const std::string& branding_dir, std::function<void()> on_donate,
                QWidget* parent = nullptr);

    QFrame* stage() const { return stage_; }

  private:
    QFrame* stage_ = nullptr;
};

}  // namespace velmora
