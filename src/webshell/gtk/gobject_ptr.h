// RAII for GObject references held by the backend.
#pragma once

#include <glib-object.h>

#include <utility>

namespace zuvo::webshell::gtk {

template <class T>
class GPtr {
 public:
  GPtr() = default;
  static GPtr adopt(T* p) { return GPtr(p); }  // takes over a reference the caller owns
  static GPtr ref(T* p) { return GPtr(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }
  static GPtr sink(T* p) { return GPtr(p ? static_cast<T*>(g_object_ref_sink(p)) : nullptr); }
  GPtr(const GPtr& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
  GPtr(GPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GPtr& operator=(GPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GPtr() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit GPtr(T* p) : p_(p) {}
  T* p_ = nullptr;
};

}  // namespace zuvo::webshell::gtk
