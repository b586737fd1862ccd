// ITaskbarList3 behind TaskbarProgress; nothing outside Windows.
#include "platform/taskbar_progress.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>  // first: the shell headers need its types
#include <objbase.h>
#include <shobjidl.h>
// clang-format on
#endif

namespace velmora {

#ifdef _WIN32

struct TaskbarProgress::Impl {
    HWND hwnd = nullptr;
    bool com = false;  // this object's CoInitializeEx must be balanced
    ITaskbarList3* list = nullptr;
};

TaskbarProgress::TaskbarProgress(std::uintptr_t window) : impl_(std::make_unique<Impl>()) {
    impl_->hwnd = reinterpret_cast<HWND>(window);
    // S_FALSE (already joined, e.g. by the toolkit) still needs its
    // CoUninitialize; RPC_E_CHANGED_MODE means another model joined first,
    // which serves as well and must not be balanced.
    impl_->com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    void* obj = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskbarList3, &obj)) &&
        obj) {
        auto* list = static_cast<ITaskbarList3*>(obj);
        if (SUCCEEDED(list->HrInit())) {
            impl_->list = list;
        } else {
            list->Release();
        }
    }
}

TaskbarProgress::~TaskbarProgress() {
    clear();
    if (impl_->list) impl_->list->Release();
    if (impl_->com) CoUninitialize();
}

bool TaskbarProgress::available() const {
    return impl_->list != nullptr;
}

void TaskbarProgress::running(std::uint64_t done, std::uint64_t total) {
    if (!impl_->list) return;
    impl_->list->SetProgressState(impl_->hwnd, TBPF_NORMAL);
    if (total > 0) impl_->list->SetProgressValue(impl_->hwnd, done > total ? total : done, total);
}

void TaskbarProgress::failed() {
    if (impl_->list) impl_->list->SetProgressState(impl_->hwnd, TBPF_ERROR);
}

void TaskbarProgress::clear() {
    if (impl_->list) impl_->list->SetProgressState(impl_->hwnd, TBPF_NOPROGRESS);
}

#else

struct TaskbarProgress::Impl {};

TaskbarProgress::TaskbarProgress(std::uintptr_t) : impl_(std::make_unique<Impl>()) {}
TaskbarProgress::~TaskbarProgress() = default;
bool TaskbarProgress::available() const {
    return false;
}
void TaskbarProgress::running(std::uint64_t, std::uint64_t) {}
void TaskbarProgress::failed() {}
void TaskbarProgress::clear() {}

#endif

}  // namespace velmora
