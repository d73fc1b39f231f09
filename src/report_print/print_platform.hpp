#pragma once

#include <functional>

namespace zuvo::report_print {

// Posts work to the main thread from any thread; false when the work cannot be posted.
using PostToMain = std::function<bool(std::function<void()>)>;

}  // namespace zuvo::report_print
