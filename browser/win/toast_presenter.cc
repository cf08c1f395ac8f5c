#include "browser/win/toast_presenter.h"

namespace brivanel {

std::unique_ptr<ToastPresenter> ToastPresenter::Create() { return nullptr; }

}  // namespace brivanel
