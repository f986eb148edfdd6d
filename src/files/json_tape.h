#pragma once

// The SAX events of one JSON value, recorded flat so that a reader can pick
// fields out of them without building the library's document (a map of
// strings and values per object), and can play them into another handler
// when it would rather not.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvane {

class JsonTape {
 public:
  enum class Kind : uint8_t {
    Null,
    Boolean,
    Integer,
    Unsigned,
    Float,
    String,
    Key,
    Object,
    EndObject,
    Array,
    EndArray
  };

  struct Event {
    Kind kind = Kind::Null;
    bool boolean = false;
    // String and Key: where the text lies in the tape's characters.
    uint32_t text = 0;
    // String and Key: the text's length; Object and Array: the index of
    // their end event.
    uint32_t size = 0;
    union {
      int64_t integer = 0;
      uint64_t unsigned_;
      double real;
    };
  };

  void clear() {
    events_.clear();
    chars_.clear();
    open_.clear();
  }
  bool empty() const { return events_.empty(); }
  // A whole value was recorded: every object and array was closed.
  bool complete() const { return !events_.empty() && open_.empty(); }

  size_t size() const { return events_.size(); }
  // How many objects and arrays are open.
  size_t depth() const { return open_.size(); }
  // Whether the last event recorded is the key k.
  bool lastIsKey(std::string_view k) const {
    return !events_.empty() && events_.back().kind == Kind::Key && text(events_.back()) == k;
  }
  const Event& operator[](size_t i) const { return events_[i]; }
  std::string_view text(const Event& e) const { return {chars_.data() + e.text, e.size}; }
  // The index after the value at i (after its end event for a container).
  size_t next(size_t i) const {
    const Kind k = events_[i].kind;
    return (k == Kind::Object || k == Kind::Array) ? size_t(events_[i].size) + 1 : i + 1;
  }

  // ---- Recording: the handler calls of the library's sax_parse ----
  bool null() { return push(Kind::Null); }
  bool boolean(bool v) {
    events_.push_back(Event{Kind::Boolean, v});
    return true;
  }
  bool number_integer(int64_t v) {
    push(Kind::Integer);
    events_.back().integer = v;
    return true;
  }
  bool number_unsigned(uint64_t v) {
    push(Kind::Unsigned);
    events_.back().unsigned_ = v;
    return true;
  }
  bool number_float(double v, const std::string&) {
    push(Kind::Float);
    events_.back().real = v;
    return true;
  }
  bool string(const std::string& v) { return pushText(Kind::String, v); }
  bool key(const std::string& k) { return pushText(Kind::Key, k); }
  bool start_object(std::size_t = std::size_t(-1)) { return open(Kind::Object); }
  bool end_object() { return close(Kind::EndObject); }
  bool start_array(std::size_t = std::size_t(-1)) { return open(Kind::Array); }
  bool end_array() { return close(Kind::EndArray); }

  // Makes the calls that were recorded, in order. Numbers in floating point
  // come without their text.
  template <class Handler>
  void replay(Handler& handler) const {
    std::string text;
    const std::string noText;
    for (const Event& e : events_) {
      switch (e.kind) {
        case Kind::Null:
          handler.null();
          break;
        case Kind::Boolean:
          handler.boolean(e.boolean);
          break;
        case Kind::Integer:
          handler.number_integer(e.integer);
          break;
        case Kind::Unsigned:
          handler.number_unsigned(e.unsigned_);
          break;
        case Kind::Float:
          handler.number_float(e.real, noText);
          break;
        case Kind::String:
          text.assign(this->text(e));
          handler.string(text);
          break;
        case Kind::Key:
          text.assign(this->text(e));
          handler.key(text);
          break;
        case Kind::Object:
          handler.start_object(size_t(-1));
          break;
        case Kind::EndObject:
          handler.end_object();
          break;
        case Kind::Array:
          handler.start_array(size_t(-1));
          break;
        case Kind::EndArray:
          handler.end_array();
          break;
      }
    }
  }

 private:
  bool push(Kind kind) {
    events_.push_back(Event{kind});
    return true;
  }
  bool pushText(Kind kind, const std::string& v) {
    // Offsets are 32 bits: a larger value is not one a reader would pick from.
    if (chars_.size() + v.size() > UINT32_MAX) throw std::length_error("value too large to record");
    Event e{kind};
    e.text = uint32_t(chars_.size());
    e.size = uint32_t(v.size());
    chars_ += v;
    events_.push_back(e);
    return true;
  }
  bool open(Kind kind) {
    if (events_.size() >= UINT32_MAX) throw std::length_error("value too large to record");
    open_.push_back(uint32_t(events_.size()));
    return push(kind);
  }
  bool close(Kind kind) {
    events_[open_.back()].size = uint32_t(events_.size());
    open_.pop_back();
    return push(kind);
  }

  std::vector<Event> events_;
  std::string chars_;
  std::vector<uint32_t> open_;  // the containers not yet closed
};

}  // namespace tarvane
