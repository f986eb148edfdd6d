#pragma once

#include <string>
#include <utility>

namespace tarvane {

// Operations that can be refused report why through an optional text.
inline void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// `const Refusal refuse{error, 0u}; ... return refuse("No such road.");`
// sets the text and gives the operation's refusal result.
template <typename R>
struct Refusal {
  std::string* error;
  R result;
  R operator()(std::string text) const {
    setError(error, std::move(text));
    return result;
  }
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template <typename R>
Refusal(std::string*, R) -> Refusal<R>;

}  // namespace tarvane
