// A value that views observe: written on the main thread only, and observers
// are told only of real changes, after the new value is stored. Observation
// ends when the returned Subscription is destroyed, so an observer never
// outlives the object that installed it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace ferrow::app {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }

 private:
  std::function<void()> cancel_;
};

// Main thread only, like every published property of the application.
template <class T>
class Published {
 public:
  using Observer = std::function<void(const T&)>;

  Published() = default;
  explicit Published(T initial) : value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }

  // Stores `value` and tells the observers, when it differs from the held
  // one; true when it did. An observer may set the value again or
  // unsubscribe any observer while it is being told.
  bool set(T value) {
    if (value == value_) return false;
    value_ = std::move(value);
    const Map snapshot = *observers_;  // survives changes made by observers
    for (const auto& [id, observer] : snapshot) {
      if (observers_->contains(id)) observer(value_);
    }
    return true;
  }

  // Observing changes nothing that is published: readers given a const
  // Published may observe it.
  [[nodiscard]] Subscription observe(Observer observer) const {
    const auto id = next_id_++;
    observers_->emplace(id, std::move(observer));
    std::weak_ptr<Map> weak = observers_;
    return Subscription([weak, id] {
      if (auto observers = weak.lock()) observers->erase(id);
    });
  }

 private:
  using Map = std::map<uint64_t, Observer>;
  T value_{};
  std::shared_ptr<Map> observers_ = std::make_shared<Map>();
  mutable uint64_t next_id_ = 0;
};

}  // namespace ferrow::app
