// UiChannel: posting closures to the UI thread while the window lives.
#include "app/ui_channel.h"

#include <QMetaObject>
#include <QObject>

namespace velmora {

UiChannel::UiChannel(QObject* target) : target_(target) {}

bool UiChannel::post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mu_);
    if (target_ == nullptr) return false;
    QMetaObject::invokeMethod(target_, std::move(fn), Qt::QueuedConnection);
    return true;
}

void UiChannel::close() {
    std::lock_guard<std::mutex> lock(mu_);
    target_ = nullptr;
}

}  // namespace velmora
