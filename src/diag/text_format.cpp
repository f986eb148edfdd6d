#include "diag/text_format.h"

#include <cstdio>

namespace tarvane {

std::string formatTextList(const char* format, va_list args) {
  // Most texts fit the first try; a longer one is printed again at its size.
  char buffer[256];
  va_list first;
  va_copy(first, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, first);
  va_end(first);
  if (length < 0) return std::string();
  if (size_t(length) < sizeof buffer) return std::string(buffer, size_t(length));
  std::string text(size_t(length), '\0');
  va_list second;
  va_copy(second, args);
  std::vsnprintf(text.data(), text.size() + 1, format, second);
  va_end(second);
  return text;
}

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatTextList(format, args);
  va_end(args);
  return text;
}

}  // namespace tarvane
